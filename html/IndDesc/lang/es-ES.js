// Spanish descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("es-ES", {
  "labels": {"calc": "Cálculo", "use": "Uso", "none": "No hay descripción de este indicador."},
  "SMA": {
    "title": "SMA - Media móvil simple",
    "what": "El cierre medio de las últimas N barras, dibujado para seis longitudes (5, 10, 20, 60, 120 y 250 barras por defecto).",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["Un precio por encima de una media ascendente indica tendencia alcista; por debajo de una descendente, bajista.",
      "Una media corta que cruza al alza una larga se lee como señal de compra; a la baja, como señal de venta.",
      "Las medias suelen actuar como soporte y resistencia."]
  },
  "EMA": {
    "title": "EMA - Media móvil exponencial",
    "what": "Una media móvil que da más peso a los cierres recientes, por lo que sigue al precio más rápido que la media simple.",
    "calc": "EMA = 2 / (N + 1) x cierre + (N - 1) / (N + 1) x EMA anterior",
    "use": ["Se interpreta como la media simple; gira antes, pero da más señales falsas."]
  },
  "BOLL": {
    "title": "BOLL - Bandas de Bollinger",
    "what": "Una banda central (el cierre medio de N barras) con una banda superior y otra inferior a varias desviaciones típicas.",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["Unas bandas estrechas anuncian un mercado tranquilo que a menudo acaba en un movimiento fuerte.",
      "Un precio cerca de la banda superior es alto respecto al pasado reciente; cerca de la inferior, bajo."]
  },
  "SAR": {
    "title": "SAR - Parabólico (stop and reverse)",
    "what": "Puntos bajo el precio en tendencia alcista y sobre él en tendencia bajista; la tendencia gira cuando el precio cruza los puntos.",
    "calc": "SAR(siguiente) = SAR + AF x (EP - SAR); el factor de aceleración AF sube un paso, hasta un máximo, en cada nuevo extremo EP.",
    "use": ["Se usa como stop dinámico: cierre una posición larga cuando el precio cae por debajo de los puntos."]
  },
  "BBI": {
    "title": "BBI - Índice alcista-bajista",
    "what": "La media de cuatro medias móviles del cierre (3, 6, 12 y 24 barras por defecto) en una sola línea.",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["Un cierre por encima del BBI se lee como fortaleza; por debajo, como debilidad."]
  },
  "ENE": {
    "title": "ENE - Envolvente",
    "what": "Una media del cierre con una línea superior y otra inferior a un porcentaje fijo por encima y por debajo.",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["En un rango el precio tiende a girar en las líneas; un cierre fuera de una línea puede iniciar una tendencia."]
  },
  "MACD": {
    "title": "MACD - Convergencia/divergencia de medias móviles",
    "what": "DIFF es la diferencia entre una media exponencial rápida y una lenta del cierre, y DEA su propia media; las barras muestran el doble de su diferencia.",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["DIFF cruzando DEA al alza se lee como señal de compra; a la baja, como señal de venta.",
      "Un precio que marca nuevos máximos sin que lo haga el MACD (divergencia) avisa de que la tendencia se debilita."]
  },
  "KDJ": {
    "title": "KDJ - Oscilador estocástico",
    "what": "Dónde queda el cierre dentro del rango de las últimas N barras, suavizado en K y D; J amplía su diferencia.",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["Valores por encima de 80 indican sobrecompra; por debajo de 20, sobreventa.",
      "K cruzando D al alza en zona baja se lee como señal de compra."]
  },
  "RSI": {
    "title": "RSI - Índice de fuerza relativa",
    "what": "La parte de las subidas en todos los movimientos del precio de las últimas N barras, de 0 a 100, para tres longitudes.",
    "calc": "RSI = SMA(MAX(CLOSE - cierre anterior, 0), N, 1) / SMA(ABS(CLOSE - cierre anterior), N, 1) x 100",
    "use": ["Por encima de 70 el mercado está sobrecomprado; por debajo de 30, sobrevendido."]
  },
  "ATR": {
    "title": "ATR - Rango verdadero medio",
    "what": "Cuánto se mueve el precio en una barra, promediado sobre N barras; mide la volatilidad, no la dirección.",
    "calc": "TR = MAX(HIGH - LOW, ABS(cierre anterior - HIGH), ABS(cierre anterior - LOW)); ATR = MA(TR, N)",
    "use": ["Los stops se suelen colocar a un múltiplo del ATR del precio de entrada."]
  },
  "CCI": {
    "title": "CCI - Índice del canal de materias primas",
    "what": "Cuánto se aleja el precio típico de su media, en unidades de su desviación media.",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["Por encima de +100 el precio está inusualmente alto; por debajo de -100, inusualmente bajo."]
  },
  "BIAS": {
    "title": "BIAS - Tasa de desviación",
    "what": "Cuántos puntos porcentuales está el cierre por encima o por debajo de su media, para tres longitudes.",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["Una desviación grande tiende a reducirse cuando el precio vuelve hacia su media."]
  },
  "WR": {
    "title": "WR - %R de Williams",
    "what": "Dónde queda el cierre dentro del rango de las últimas N barras, medido desde el máximo, de 0 a 100, para dos longitudes.",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["Valores cerca de 0 indican sobrecompra; cerca de 100, sobreventa."]
  },
  "VOL": {
    "title": "VOL - Volumen",
    "what": "El volumen negociado en cada barra, con dos medias móviles del mismo.",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["Un movimiento con volumen creciente se considera más sólido que uno con volumen decreciente."]
  }
});
