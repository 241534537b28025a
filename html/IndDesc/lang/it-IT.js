// Italian descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("it-IT", {
  "labels": {"calc": "Calcolo", "use": "Utilizzo", "none": "Nessuna descrizione per questo indicatore."},
  "SMA": {
    "title": "SMA - Media mobile semplice",
    "what": "La chiusura media delle ultime N barre, disegnata per sei lunghezze (5, 10, 20, 60, 120 e 250 barre di default).",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["Un prezzo sopra una media in salita indica un trend rialzista, sotto una media in discesa un trend ribassista.",
      "Una media breve che incrocia al rialzo una lunga è letta come segnale di acquisto, al ribasso come segnale di vendita.",
      "Le medie fanno spesso da supporto e resistenza."]
  },
  "EMA": {
    "title": "EMA - Media mobile esponenziale",
    "what": "Una media mobile che pesa di più le chiusure recenti e segue quindi il prezzo più rapidamente della media semplice.",
    "calc": "EMA = 2 / (N + 1) x chiusura + (N - 1) / (N + 1) x EMA precedente",
    "use": ["Si legge come la media semplice; gira prima, ma dà più falsi segnali."]
  },
  "BOLL": {
    "title": "BOLL - Bande di Bollinger",
    "what": "Una banda centrale (la chiusura media di N barre) con una banda superiore e una inferiore a qualche deviazione standard.",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["Bande strette annunciano un mercato calmo che spesso finisce con un movimento forte.",
      "Un prezzo vicino alla banda superiore è alto rispetto al passato recente, vicino a quella inferiore è basso."]
  },
  "SAR": {
    "title": "SAR - Parabolic stop and reverse",
    "what": "Punti sotto il prezzo in un trend rialzista e sopra in uno ribassista; il trend si inverte quando il prezzo attraversa i punti.",
    "calc": "SAR(successivo) = SAR + AF x (EP - SAR); il fattore di accelerazione AF sale di un passo, fino a un massimo, a ogni nuovo estremo EP.",
    "use": ["Si usa come trailing stop: chiudi una posizione long quando il prezzo scende sotto i punti."]
  },
  "BBI": {
    "title": "BBI - Indice rialzo-ribasso",
    "what": "La media di quattro medie mobili della chiusura (3, 6, 12 e 24 barre di default) in un'unica linea.",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["Una chiusura sopra il BBI indica forza, sotto indica debolezza."]
  },
  "ENE": {
    "title": "ENE - Envelope",
    "what": "Una media della chiusura con una linea superiore e una inferiore a una percentuale fissa sopra e sotto.",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["In un mercato laterale il prezzo tende a girare sulle linee; una chiusura oltre una linea può avviare un trend."]
  },
  "MACD": {
    "title": "MACD - Convergenza/divergenza delle medie mobili",
    "what": "DIFF è la differenza tra una media esponenziale veloce e una lenta della chiusura, DEA la sua media; le barre mostrano il doppio della differenza.",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["DIFF che incrocia DEA al rialzo è letto come segnale di acquisto, al ribasso come segnale di vendita.",
      "Un prezzo che fa nuovi massimi senza il MACD (divergenza) avverte che il trend si sta indebolendo."]
  },
  "KDJ": {
    "title": "KDJ - Oscillatore stocastico",
    "what": "Dove si trova la chiusura nel range delle ultime N barre, smussata in K e D; J amplifica la loro differenza.",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["Valori sopra 80 indicano ipercomprato, sotto 20 ipervenduto.",
      "K che incrocia D al rialzo in zona bassa è letto come segnale di acquisto."]
  },
  "RSI": {
    "title": "RSI - Indice di forza relativa",
    "what": "La quota dei rialzi su tutti i movimenti del prezzo delle ultime N barre, da 0 a 100, per tre lunghezze.",
    "calc": "RSI = SMA(MAX(CLOSE - chiusura precedente, 0), N, 1) / SMA(ABS(CLOSE - chiusura precedente), N, 1) x 100",
    "use": ["Sopra 70 il mercato è ipercomprato, sotto 30 ipervenduto."]
  },
  "ATR": {
    "title": "ATR - Average true range",
    "what": "Quanto si muove il prezzo in una barra, in media su N barre; misura la volatilità, non la direzione.",
    "calc": "TR = MAX(HIGH - LOW, ABS(chiusura precedente - HIGH), ABS(chiusura precedente - LOW)); ATR = MA(TR, N)",
    "use": ["Gli stop si piazzano spesso a un multiplo dell'ATR dal prezzo di ingresso."]
  },
  "CCI": {
    "title": "CCI - Commodity channel index",
    "what": "Quanto il prezzo tipico si discosta dalla sua media, in unità della sua deviazione media.",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["Sopra +100 il prezzo è insolitamente alto, sotto -100 insolitamente basso."]
  },
  "BIAS": {
    "title": "BIAS - Tasso di scostamento",
    "what": "Di quanti punti percentuali la chiusura è sopra o sotto la sua media, per tre lunghezze.",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["Un forte scostamento tende a ridursi quando il prezzo torna verso la sua media."]
  },
  "WR": {
    "title": "WR - Williams %R",
    "what": "Dove si trova la chiusura nel range delle ultime N barre, misurata dal massimo in giù, da 0 a 100, per due lunghezze.",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["Valori vicini a 0 indicano ipercomprato, vicini a 100 ipervenduto."]
  },
  "VOL": {
    "title": "VOL - Volume",
    "what": "Il volume scambiato in ogni barra, con due medie mobili dello stesso.",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["Un movimento con volume in crescita è considerato più solido di uno con volume in calo."]
  }
});
