// German descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("de-DE", {
  "labels": {"calc": "Berechnung", "use": "Anwendung", "none": "Zu diesem Indikator gibt es keine Beschreibung."},
  "SMA": {
    "title": "SMA - Einfacher gleitender Durchschnitt",
    "what": "Der Durchschnitt der Schlusskurse der letzten N Kerzen, gezeichnet für sechs Längen (standardmäßig 5, 10, 20, 60, 120 und 250 Kerzen).",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["Ein Kurs über einem steigenden Durchschnitt zeigt einen Aufwärtstrend, unter einem fallenden einen Abwärtstrend.",
      "Kreuzt ein kurzer Durchschnitt einen langen nach oben, gilt das als Kaufsignal, nach unten als Verkaufssignal.",
      "Durchschnitte wirken oft als Unterstützung und Widerstand."]
  },
  "EMA": {
    "title": "EMA - Exponentieller gleitender Durchschnitt",
    "what": "Ein gleitender Durchschnitt, der jüngere Schlusskurse stärker gewichtet und dem Kurs daher schneller folgt als der einfache.",
    "calc": "EMA = 2 / (N + 1) x Schlusskurs + (N - 1) / (N + 1) x vorheriger EMA",
    "use": ["Wird wie der einfache Durchschnitt gelesen; er dreht früher, liefert aber mehr Fehlsignale."]
  },
  "BOLL": {
    "title": "BOLL - Bollinger-Bänder",
    "what": "Ein mittleres Band (der Durchschnitt der Schlusskurse von N Kerzen) mit einem oberen und unteren Band im Abstand mehrerer Standardabweichungen.",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["Enge Bänder kündigen einen ruhigen Markt an, der oft in einer starken Bewegung endet.",
      "Kurse nahe dem oberen Band sind im Vergleich zur jüngsten Zeit hoch, nahe dem unteren Band niedrig."]
  },
  "SAR": {
    "title": "SAR - Parabolic Stop and Reverse",
    "what": "Punkte unter dem Kurs im Aufwärtstrend und darüber im Abwärtstrend; der Trend dreht, wenn der Kurs die Punkte kreuzt.",
    "calc": "SAR(nächster) = SAR + AF x (EP - SAR); der Beschleunigungsfaktor AF steigt bei jedem neuen Extrem EP um einen Schritt bis zu einem Maximum.",
    "use": ["Dient als nachgezogener Stopp: Eine Long-Position schließen, wenn der Kurs unter die Punkte fällt."]
  },
  "BBI": {
    "title": "BBI - Bull-and-Bear-Index",
    "what": "Der Mittelwert von vier gleitenden Durchschnitten des Schlusskurses (standardmäßig 3, 6, 12 und 24 Kerzen) in einer Linie.",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["Ein Schlusskurs über dem BBI gilt als Stärke, darunter als Schwäche."]
  },
  "ENE": {
    "title": "ENE - Envelope",
    "what": "Ein Durchschnitt des Schlusskurses mit einer oberen und einer unteren Linie in festem prozentualem Abstand.",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["In einer Seitwärtsphase dreht der Kurs oft an den Linien; ein Schluss jenseits einer Linie kann einen Trend einleiten."]
  },
  "MACD": {
    "title": "MACD - Moving Average Convergence Divergence",
    "what": "DIFF ist die Differenz eines schnellen und eines langsamen exponentiellen Durchschnitts des Schlusskurses, DEA dessen eigener Durchschnitt; die Balken zeigen die doppelte Differenz.",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["Kreuzt DIFF die DEA nach oben, gilt das als Kaufsignal, nach unten als Verkaufssignal.",
      "Macht der Kurs neue Hochs, der MACD aber nicht (Divergenz), schwächt sich der Trend ab."]
  },
  "KDJ": {
    "title": "KDJ - Stochastik-Oszillator",
    "what": "Wo der Schlusskurs in der Spanne der letzten N Kerzen liegt, geglättet zu K und D; J verstärkt ihre Differenz.",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["Werte über 80 gelten als überkauft, unter 20 als überverkauft.",
      "Kreuzt K die D weit unten nach oben, gilt das als Kaufsignal."]
  },
  "RSI": {
    "title": "RSI - Relative-Stärke-Index",
    "what": "Der Anteil der Anstiege an allen Kursbewegungen der letzten N Kerzen, von 0 bis 100, für drei Längen.",
    "calc": "RSI = SMA(MAX(CLOSE - vorheriger Schluss, 0), N, 1) / SMA(ABS(CLOSE - vorheriger Schluss), N, 1) x 100",
    "use": ["Über 70 gilt der Markt als überkauft, unter 30 als überverkauft."]
  },
  "ATR": {
    "title": "ATR - Average True Range",
    "what": "Wie weit sich der Kurs in einer Kerze bewegt, gemittelt über N Kerzen; misst die Volatilität, nicht die Richtung.",
    "calc": "TR = MAX(HIGH - LOW, ABS(vorheriger Schluss - HIGH), ABS(vorheriger Schluss - LOW)); ATR = MA(TR, N)",
    "use": ["Stopps werden oft ein Vielfaches der ATR vom Einstiegskurs entfernt gesetzt."]
  },
  "CCI": {
    "title": "CCI - Commodity Channel Index",
    "what": "Wie weit der typische Kurs von seinem Durchschnitt entfernt liegt, in Einheiten seiner mittleren Abweichung.",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["Über +100 ist der Kurs ungewöhnlich hoch, unter -100 ungewöhnlich niedrig."]
  },
  "BIAS": {
    "title": "BIAS - Abweichungsrate",
    "what": "Um wie viel Prozent der Schlusskurs über oder unter seinem Durchschnitt liegt, für drei Längen.",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["Eine große Abweichung schrumpft meist wieder, wenn der Kurs zu seinem Durchschnitt zurückkehrt."]
  },
  "WR": {
    "title": "WR - Williams %R",
    "what": "Wo der Schlusskurs in der Spanne der letzten N Kerzen liegt, gemessen vom höchsten Hoch abwärts, von 0 bis 100, für zwei Längen.",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["Werte nahe 0 gelten als überkauft, nahe 100 als überverkauft."]
  },
  "VOL": {
    "title": "VOL - Volumen",
    "what": "Das gehandelte Volumen jeder Kerze mit zwei gleitenden Durchschnitten davon.",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["Eine Bewegung bei steigendem Volumen gilt als stärker als eine bei fallendem."]
  }
});
