// Simplified Chinese descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("zh-CN", {
  "labels": {"calc": "计算方法", "use": "用法", "none": "暂无该指标的说明。"},
  "SMA": {
    "title": "SMA - 简单移动平均线",
    "what": "最近 N 根 K 线收盘价的平均值，默认画出 5、10、20、60、120 和 250 六条均线。",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["价格位于上升的均线之上为上升趋势，位于下降的均线之下为下降趋势。",
      "短期均线上穿长期均线视为买入信号，下穿视为卖出信号。",
      "均线常起到支撑和阻力的作用。"]
  },
  "EMA": {
    "title": "EMA - 指数移动平均线",
    "what": "对近期收盘价赋予更大权重的移动平均线，比简单均线更快跟随价格。",
    "calc": "EMA = 2 / (N + 1) x 收盘价 + (N - 1) / (N + 1) x 前一日 EMA",
    "use": ["用法与简单均线相同；拐点出现得更早，但假信号也更多。"]
  },
  "BOLL": {
    "title": "BOLL - 布林线",
    "what": "中轨为 N 根 K 线收盘价的平均值，上轨和下轨与中轨相距若干倍标准差。",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["通道收窄表示市场平静，之后往往出现大幅波动。",
      "价格靠近上轨说明相对近期偏高，靠近下轨说明偏低。"]
  },
  "SAR": {
    "title": "SAR - 抛物线转向指标",
    "what": "上升趋势中圆点位于价格下方，下降趋势中位于价格上方；价格穿越圆点时趋势反转。",
    "calc": "SAR(下一根) = SAR + AF x (EP - SAR)，每出现新极值 EP，加速因子 AF 按步长增加，直到上限。",
    "use": ["可用作移动止损：价格跌破圆点时平掉多单。"]
  },
  "BBI": {
    "title": "BBI - 多空指标",
    "what": "四条收盘价均线（默认 3、6、12、24）的平均值，合成一条线。",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["收盘价在 BBI 之上视为强势，之下视为弱势。"]
  },
  "ENE": {
    "title": "ENE - 轨道线",
    "what": "收盘价均线，上下各有一条按固定百分比偏移的轨道。",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["震荡行情中价格常在轨道处折返；收盘突破轨道可能开启趋势。"]
  },
  "MACD": {
    "title": "MACD - 指数平滑异同移动平均线",
    "what": "DIFF 为收盘价快、慢两条指数均线之差，DEA 为 DIFF 的均线；柱线为两者之差的两倍。",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["DIFF 上穿 DEA 视为买入信号，下穿视为卖出信号。",
      "价格创新高而 MACD 未创新高（背离），预示趋势减弱。"]
  },
  "KDJ": {
    "title": "KDJ - 随机指标",
    "what": "收盘价在最近 N 根 K 线区间中的位置，平滑为 K 和 D；J 放大两者之差。",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["数值高于 80 视为超买，低于 20 视为超卖。",
      "K 在低位上穿 D 视为买入信号。"]
  },
  "RSI": {
    "title": "RSI - 相对强弱指标",
    "what": "最近 N 根 K 线中上涨幅度占全部涨跌幅度的比例，取值 0 到 100，分三个周期。",
    "calc": "RSI = SMA(MAX(CLOSE - 前收盘价, 0), N, 1) / SMA(ABS(CLOSE - 前收盘价), N, 1) x 100",
    "use": ["高于 70 视为超买，低于 30 视为超卖。"]
  },
  "ATR": {
    "title": "ATR - 平均真实波幅",
    "what": "每根 K 线的价格波动幅度在 N 根上的平均值；衡量波动性，不指示方向。",
    "calc": "TR = MAX(HIGH - LOW, ABS(前收盘价 - HIGH), ABS(前收盘价 - LOW)); ATR = MA(TR, N)",
    "use": ["止损常设在距开仓价若干倍 ATR 处。"]
  },
  "CCI": {
    "title": "CCI - 顺势指标",
    "what": "典型价格偏离其均值的程度，以平均绝对偏差为单位。",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["高于 +100 表示价格异常偏高，低于 -100 表示异常偏低。"]
  },
  "BIAS": {
    "title": "BIAS - 乖离率",
    "what": "收盘价高于或低于其均线的百分比，分三个周期。",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["乖离过大时，价格往往向均线回归，乖离随之缩小。"]
  },
  "WR": {
    "title": "WR - 威廉指标",
    "what": "收盘价在最近 N 根 K 线区间中的位置，从最高价往下计，取值 0 到 100，分两个周期。",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["接近 0 视为超买，接近 100 视为超卖。"]
  },
  "VOL": {
    "title": "VOL - 成交量",
    "what": "每根 K 线的成交量及其两条均线。",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["放量的行情比缩量的行情更有力。"]
  }
});
