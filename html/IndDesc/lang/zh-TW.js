// Traditional Chinese descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("zh-TW", {
  "labels": {"calc": "計算方法", "use": "用法", "none": "暫無該指標的說明。"},
  "SMA": {
    "title": "SMA - 簡單移動平均線",
    "what": "最近 N 根 K 線收盤價的平均值，預設畫出 5、10、20、60、120 和 250 六條均線。",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["價格位於上升的均線之上為上升趨勢，位於下降的均線之下為下降趨勢。",
      "短期均線上穿長期均線視為買入訊號，下穿視為賣出訊號。",
      "均線常起到支撐和阻力的作用。"]
  },
  "EMA": {
    "title": "EMA - 指數移動平均線",
    "what": "對近期收盤價賦予更大權重的移動平均線，比簡單均線更快跟隨價格。",
    "calc": "EMA = 2 / (N + 1) x 收盤價 + (N - 1) / (N + 1) x 前一日 EMA",
    "use": ["用法與簡單均線相同；拐點出現得更早，但假訊號也更多。"]
  },
  "BOLL": {
    "title": "BOLL - 布林線",
    "what": "中軌為 N 根 K 線收盤價的平均值，上軌和下軌與中軌相距若干倍標準差。",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["通道收窄表示市場平靜，之後往往出現大幅波動。",
      "價格靠近上軌說明相對近期偏高，靠近下軌說明偏低。"]
  },
  "SAR": {
    "title": "SAR - 拋物線轉向指標",
    "what": "上升趨勢中圓點位於價格下方，下降趨勢中位於價格上方；價格穿越圓點時趨勢反轉。",
    "calc": "SAR(下一根) = SAR + AF x (EP - SAR)，每出現新極值 EP，加速因子 AF 按步長增加，直到上限。",
    "use": ["可用作移動止損：價格跌破圓點時平掉多單。"]
  },
  "BBI": {
    "title": "BBI - 多空指標",
    "what": "四條收盤價均線（預設 3、6、12、24）的平均值，合成一條線。",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["收盤價在 BBI 之上視為強勢，之下視為弱勢。"]
  },
  "ENE": {
    "title": "ENE - 軌道線",
    "what": "收盤價均線，上下各有一條按固定百分比偏移的軌道。",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["震盪行情中價格常在軌道處折返；收盤突破軌道可能開啟趨勢。"]
  },
  "MACD": {
    "title": "MACD - 指數平滑異同移動平均線",
    "what": "DIFF 為收盤價快、慢兩條指數均線之差，DEA 為 DIFF 的均線；柱線為兩者之差的兩倍。",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["DIFF 上穿 DEA 視為買入訊號，下穿視為賣出訊號。",
      "價格創新高而 MACD 未創新高（背離），預示趨勢減弱。"]
  },
  "KDJ": {
    "title": "KDJ - 隨機指標",
    "what": "收盤價在最近 N 根 K 線區間中的位置，平滑為 K 和 D；J 放大兩者之差。",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["數值高於 80 視為超買，低於 20 視為超賣。",
      "K 在低位上穿 D 視為買入訊號。"]
  },
  "RSI": {
    "title": "RSI - 相對強弱指標",
    "what": "最近 N 根 K 線中上漲幅度佔全部漲跌幅度的比例，取值 0 到 100，分三個週期。",
    "calc": "RSI = SMA(MAX(CLOSE - 前收盤價, 0), N, 1) / SMA(ABS(CLOSE - 前收盤價), N, 1) x 100",
    "use": ["高於 70 視為超買，低於 30 視為超賣。"]
  },
  "ATR": {
    "title": "ATR - 平均真實波幅",
    "what": "每根 K 線的價格波動幅度在 N 根上的平均值；衡量波動性，不指示方向。",
    "calc": "TR = MAX(HIGH - LOW, ABS(前收盤價 - HIGH), ABS(前收盤價 - LOW)); ATR = MA(TR, N)",
    "use": ["止損常設在距開倉價若干倍 ATR 處。"]
  },
  "CCI": {
    "title": "CCI - 順勢指標",
    "what": "典型價格偏離其均值的程度，以平均絕對偏差為單位。",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["高於 +100 表示價格異常偏高，低於 -100 表示異常偏低。"]
  },
  "BIAS": {
    "title": "BIAS - 乖離率",
    "what": "收盤價高於或低於其均線的百分比，分三個週期。",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["乖離過大時，價格往往向均線迴歸，乖離隨之縮小。"]
  },
  "WR": {
    "title": "WR - 威廉指標",
    "what": "收盤價在最近 N 根 K 線區間中的位置，從最高價往下計，取值 0 到 100，分兩個週期。",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["接近 0 視為超買，接近 100 視為超賣。"]
  },
  "VOL": {
    "title": "VOL - 成交量",
    "what": "每根 K 線的成交量及其兩條均線。",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["放量的行情比縮量的行情更有力。"]
  }
});
