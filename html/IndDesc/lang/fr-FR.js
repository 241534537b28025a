// French descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("fr-FR", {
  "labels": {"calc": "Calcul", "use": "Utilisation", "none": "Aucune description pour cet indicateur."},
  "SMA": {
    "title": "SMA - Moyenne mobile simple",
    "what": "La moyenne des clôtures des N dernières barres, tracée pour six longueurs (5, 10, 20, 60, 120 et 250 barres par défaut).",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["Un prix au-dessus d'une moyenne montante indique une tendance haussière, sous une moyenne descendante une tendance baissière.",
      "Une moyenne courte qui croise une longue à la hausse est un signal d'achat, à la baisse un signal de vente.",
      "Les moyennes servent souvent de support et de résistance."]
  },
  "EMA": {
    "title": "EMA - Moyenne mobile exponentielle",
    "what": "Une moyenne mobile qui pondère davantage les clôtures récentes et suit donc le prix plus vite que la moyenne simple.",
    "calc": "EMA = 2 / (N + 1) x clôture + (N - 1) / (N + 1) x EMA précédente",
    "use": ["Se lit comme la moyenne simple ; elle tourne plus tôt mais donne plus de faux signaux."]
  },
  "BOLL": {
    "title": "BOLL - Bandes de Bollinger",
    "what": "Une bande centrale (la moyenne des clôtures de N barres) encadrée d'une bande haute et d'une bande basse à quelques écarts-types.",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["Des bandes resserrées annoncent un marché calme qui se termine souvent par un fort mouvement.",
      "Un prix proche de la bande haute est élevé par rapport au passé récent, proche de la bande basse il est bas."]
  },
  "SAR": {
    "title": "SAR - Parabolic stop and reverse",
    "what": "Des points sous le prix en tendance haussière et au-dessus en tendance baissière ; la tendance s'inverse quand le prix franchit les points.",
    "calc": "SAR(suivant) = SAR + AF x (EP - SAR), le facteur d'accélération AF augmentant d'un pas jusqu'à un maximum à chaque nouvel extrême EP.",
    "use": ["Sert de stop suiveur : clôturez une position acheteuse quand le prix passe sous les points."]
  },
  "BBI": {
    "title": "BBI - Indice haussier-baissier",
    "what": "La moyenne de quatre moyennes mobiles de la clôture (3, 6, 12 et 24 barres par défaut) en une seule ligne.",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["Une clôture au-dessus du BBI indique de la force, en dessous de la faiblesse."]
  },
  "ENE": {
    "title": "ENE - Enveloppe",
    "what": "Une moyenne de la clôture avec une ligne haute et une ligne basse à un pourcentage fixe au-dessus et au-dessous.",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["Dans un range, le prix a tendance à se retourner sur les lignes ; une clôture au-delà d'une ligne peut lancer une tendance."]
  },
  "MACD": {
    "title": "MACD - Convergence-divergence des moyennes mobiles",
    "what": "DIFF est l'écart entre une moyenne exponentielle rapide et une lente de la clôture, DEA sa propre moyenne ; les barres montrent le double de leur écart.",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["DIFF qui croise DEA à la hausse est un signal d'achat, à la baisse un signal de vente.",
      "Un prix qui fait de nouveaux sommets sans le MACD (divergence) signale une tendance qui faiblit."]
  },
  "KDJ": {
    "title": "KDJ - Oscillateur stochastique",
    "what": "La position de la clôture dans la fourchette des N dernières barres, lissée en K et D ; J amplifie leur écart.",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["Au-dessus de 80 le marché est suracheté, sous 20 survendu.",
      "K qui croise D à la hausse en zone basse est un signal d'achat."]
  },
  "RSI": {
    "title": "RSI - Indice de force relative",
    "what": "La part des hausses dans l'ensemble des variations des N dernières barres, de 0 à 100, pour trois longueurs.",
    "calc": "RSI = SMA(MAX(CLOSE - clôture précédente, 0), N, 1) / SMA(ABS(CLOSE - clôture précédente), N, 1) x 100",
    "use": ["Au-dessus de 70 le marché est suracheté, sous 30 survendu."]
  },
  "ATR": {
    "title": "ATR - Average true range",
    "what": "L'amplitude du prix sur une barre, moyennée sur N barres ; elle mesure la volatilité, pas la direction.",
    "calc": "TR = MAX(HIGH - LOW, ABS(clôture précédente - HIGH), ABS(clôture précédente - LOW)); ATR = MA(TR, N)",
    "use": ["Les stops sont souvent placés à un multiple de l'ATR du prix d'entrée."]
  },
  "CCI": {
    "title": "CCI - Commodity channel index",
    "what": "L'écart entre le prix typique et sa moyenne, exprimé en unités de son écart moyen.",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["Au-dessus de +100 le prix est anormalement haut, sous -100 anormalement bas."]
  },
  "BIAS": {
    "title": "BIAS - Taux d'écart",
    "what": "De combien de pour cent la clôture se situe au-dessus ou au-dessous de sa moyenne, pour trois longueurs.",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["Un grand écart tend à se résorber quand le prix revient vers sa moyenne."]
  },
  "WR": {
    "title": "WR - Williams %R",
    "what": "La position de la clôture dans la fourchette des N dernières barres, mesurée depuis le plus haut, de 0 à 100, pour deux longueurs.",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["Près de 0 le marché est suracheté, près de 100 survendu."]
  },
  "VOL": {
    "title": "VOL - Volume",
    "what": "Le volume échangé sur chaque barre, avec deux moyennes mobiles de celui-ci.",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["Un mouvement sur volume croissant est jugé plus solide qu'un mouvement sur volume décroissant."]
  }
});
