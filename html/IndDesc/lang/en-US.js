// English descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("en-US", {
  "labels": {"calc": "Calculation", "use": "Use", "none": "No description of this indicator."},
  "SMA": {
    "title": "SMA - Simple moving average",
    "what": "The average close of the last N bars, drawn for six lengths (5, 10, 20, 60, 120 and 250 bars by default).",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["A price above a rising average shows an up trend, below a falling one a down trend.",
      "A short average crossing above a long one is read as a buy signal, crossing below as a sell signal.",
      "Averages often act as support and resistance."]
  },
  "EMA": {
    "title": "EMA - Exponential moving average",
    "what": "A moving average that weighs recent closes more, so it follows the price faster than the simple average.",
    "calc": "EMA = 2 / (N + 1) x close + (N - 1) / (N + 1) x previous EMA",
    "use": ["Read like the simple average; its turns come earlier and it gives more false signals."]
  },
  "BOLL": {
    "title": "BOLL - Bollinger bands",
    "what": "A middle band (the average close of N bars) with an upper and a lower band a number of standard deviations away.",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["Narrow bands announce a quiet market that often ends in a strong move.",
      "Prices near the upper band are high relative to the recent past, near the lower band low."]
  },
  "SAR": {
    "title": "SAR - Parabolic stop and reverse",
    "what": "Dots below the price in an up trend and above it in a down trend; the trend turns when the price crosses the dots.",
    "calc": "SAR(next) = SAR + AF x (EP - SAR), with the acceleration factor AF rising by a step up to a maximum at every new extreme EP.",
    "use": ["Used as a trailing stop: close a long position when the price falls below the dots."]
  },
  "BBI": {
    "title": "BBI - Bull and bear index",
    "what": "The mean of four moving averages of the close (3, 6, 12 and 24 bars by default) in one line.",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["A close above BBI is read as strength, below it as weakness."]
  },
  "ENE": {
    "title": "ENE - Envelope",
    "what": "An average of the close with an upper and a lower line a fixed percentage above and below it.",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["In a range the price tends to turn at the lines; a close beyond a line can start a trend."]
  },
  "MACD": {
    "title": "MACD - Moving average convergence divergence",
    "what": "DIFF is the difference of a fast and a slow exponential average of the close, DEA its own average; the bars show twice their difference.",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["DIFF crossing above DEA is read as a buy signal, crossing below as a sell signal.",
      "A price making new highs while MACD does not (divergence) warns that the trend is weakening."]
  },
  "KDJ": {
    "title": "KDJ - Stochastic oscillator",
    "what": "Where the close lies in the range of the last N bars, smoothed into K and D; J stretches their difference.",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["Values above 80 are read as overbought, below 20 as oversold.",
      "K crossing above D low down is read as a buy signal."]
  },
  "RSI": {
    "title": "RSI - Relative strength index",
    "what": "The share of the rises in all price moves of the last N bars, from 0 to 100, for three lengths.",
    "calc": "RSI = SMA(MAX(CLOSE - previous close, 0), N, 1) / SMA(ABS(CLOSE - previous close), N, 1) x 100",
    "use": ["Above 70 the market is read as overbought, below 30 as oversold."]
  },
  "ATR": {
    "title": "ATR - Average true range",
    "what": "How far the price moves in a bar, averaged over N bars; it measures volatility, not direction.",
    "calc": "TR = MAX(HIGH - LOW, ABS(previous close - HIGH), ABS(previous close - LOW)); ATR = MA(TR, N)",
    "use": ["Stops are often placed a multiple of ATR away from the entry price."]
  },
  "CCI": {
    "title": "CCI - Commodity channel index",
    "what": "How far the typical price lies from its average, in units of its mean deviation.",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["Above +100 the price is unusually high, below -100 unusually low."]
  },
  "BIAS": {
    "title": "BIAS - Deviation rate",
    "what": "How many percent the close lies above or below its average, for three lengths.",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["A large deviation tends to shrink again as the price returns towards its average."]
  },
  "WR": {
    "title": "WR - Williams %R",
    "what": "Where the close lies in the range of the last N bars, measured down from the highest high, from 0 to 100, for two lengths.",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["Values near 0 are read as overbought, near 100 as oversold."]
  },
  "VOL": {
    "title": "VOL - Volume",
    "what": "The traded volume of each bar with two moving averages of it.",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["A move on rising volume is read as stronger than one on falling volume."]
  }
});
