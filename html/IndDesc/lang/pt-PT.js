// Portuguese descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("pt-PT", {
  "labels": {"calc": "Cálculo", "use": "Utilização", "none": "Não há descrição deste indicador."},
  "SMA": {
    "title": "SMA - Média móvel simples",
    "what": "O fecho médio das últimas N barras, desenhado para seis comprimentos (5, 10, 20, 60, 120 e 250 barras por predefinição).",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["Um preço acima de uma média ascendente indica tendência de alta; abaixo de uma descendente, de baixa.",
      "Uma média curta a cruzar uma longa para cima é lida como sinal de compra; para baixo, como sinal de venda.",
      "As médias funcionam muitas vezes como suporte e resistência."]
  },
  "EMA": {
    "title": "EMA - Média móvel exponencial",
    "what": "Uma média móvel que dá mais peso aos fechos recentes e, por isso, acompanha o preço mais depressa do que a média simples.",
    "calc": "EMA = 2 / (N + 1) x fecho + (N - 1) / (N + 1) x EMA anterior",
    "use": ["Lê-se como a média simples; vira mais cedo, mas dá mais sinais falsos."]
  },
  "BOLL": {
    "title": "BOLL - Bandas de Bollinger",
    "what": "Uma banda central (o fecho médio de N barras) com uma banda superior e uma inferior a alguns desvios-padrão.",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["Bandas estreitas anunciam um mercado calmo que muitas vezes termina num movimento forte.",
      "Um preço junto à banda superior está alto face ao passado recente; junto à inferior, baixo."]
  },
  "SAR": {
    "title": "SAR - Parabólico (stop and reverse)",
    "what": "Pontos abaixo do preço numa tendência de alta e acima numa de baixa; a tendência inverte quando o preço cruza os pontos.",
    "calc": "SAR(seguinte) = SAR + AF x (EP - SAR); o fator de aceleração AF sobe um passo, até um máximo, a cada novo extremo EP.",
    "use": ["Usa-se como stop dinâmico: feche uma posição comprada quando o preço cair abaixo dos pontos."]
  },
  "BBI": {
    "title": "BBI - Índice de alta e baixa",
    "what": "A média de quatro médias móveis do fecho (3, 6, 12 e 24 barras por predefinição) numa só linha.",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["Um fecho acima do BBI é lido como força; abaixo, como fraqueza."]
  },
  "ENE": {
    "title": "ENE - Envelope",
    "what": "Uma média do fecho com uma linha superior e uma inferior a uma percentagem fixa acima e abaixo.",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["Num mercado lateral o preço tende a virar nas linhas; um fecho para lá de uma linha pode iniciar uma tendência."]
  },
  "MACD": {
    "title": "MACD - Convergência e divergência de médias móveis",
    "what": "DIFF é a diferença entre uma média exponencial rápida e uma lenta do fecho, e DEA a sua própria média; as barras mostram o dobro da diferença.",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["DIFF a cruzar DEA para cima é lido como sinal de compra; para baixo, como sinal de venda.",
      "Um preço a fazer novos máximos sem o MACD (divergência) avisa que a tendência está a enfraquecer."]
  },
  "KDJ": {
    "title": "KDJ - Oscilador estocástico",
    "what": "Onde fica o fecho no intervalo das últimas N barras, suavizado em K e D; J amplia a sua diferença.",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["Valores acima de 80 indicam sobrecompra; abaixo de 20, sobrevenda.",
      "K a cruzar D para cima em zona baixa é lido como sinal de compra."]
  },
  "RSI": {
    "title": "RSI - Índice de força relativa",
    "what": "A parte das subidas em todos os movimentos do preço das últimas N barras, de 0 a 100, para três comprimentos.",
    "calc": "RSI = SMA(MAX(CLOSE - fecho anterior, 0), N, 1) / SMA(ABS(CLOSE - fecho anterior), N, 1) x 100",
    "use": ["Acima de 70 o mercado está sobrecomprado; abaixo de 30, sobrevendido."]
  },
  "ATR": {
    "title": "ATR - Amplitude média verdadeira",
    "what": "Quanto o preço se move numa barra, em média sobre N barras; mede a volatilidade, não a direção.",
    "calc": "TR = MAX(HIGH - LOW, ABS(fecho anterior - HIGH), ABS(fecho anterior - LOW)); ATR = MA(TR, N)",
    "use": ["Os stops colocam-se muitas vezes a um múltiplo do ATR do preço de entrada."]
  },
  "CCI": {
    "title": "CCI - Índice do canal de mercadorias",
    "what": "Quanto o preço típico se afasta da sua média, em unidades do seu desvio médio.",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["Acima de +100 o preço está invulgarmente alto; abaixo de -100, invulgarmente baixo."]
  },
  "BIAS": {
    "title": "BIAS - Taxa de desvio",
    "what": "Quantos por cento o fecho está acima ou abaixo da sua média, para três comprimentos.",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["Um desvio grande tende a diminuir quando o preço regressa à sua média."]
  },
  "WR": {
    "title": "WR - %R de Williams",
    "what": "Onde fica o fecho no intervalo das últimas N barras, medido a partir do máximo, de 0 a 100, para dois comprimentos.",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["Valores perto de 0 indicam sobrecompra; perto de 100, sobrevenda."]
  },
  "VOL": {
    "title": "VOL - Volume",
    "what": "O volume negociado em cada barra, com duas médias móveis do mesmo.",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["Um movimento com volume crescente é considerado mais forte do que um com volume decrescente."]
  }
});
