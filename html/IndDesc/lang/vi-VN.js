// Vietnamese descriptions of the chart indicators, shown by index.html. The object handed to
// IndDesc.add is strict JSON: the tests read it as such.
IndDesc.add("vi-VN", {
  "labels": {"calc": "Cách tính", "use": "Cách dùng", "none": "Chưa có mô tả cho chỉ báo này."},
  "SMA": {
    "title": "SMA - Đường trung bình động đơn giản",
    "what": "Giá đóng cửa trung bình của N nến gần nhất, vẽ cho sáu độ dài (mặc định 5, 10, 20, 60, 120 và 250 nến).",
    "calc": "MA(N) = (C1 + C2 + ... + CN) / N",
    "use": ["Giá nằm trên đường trung bình đang đi lên cho thấy xu hướng tăng, nằm dưới đường đang đi xuống cho thấy xu hướng giảm.",
      "Đường ngắn cắt lên đường dài được xem là tín hiệu mua, cắt xuống là tín hiệu bán.",
      "Các đường trung bình thường đóng vai trò hỗ trợ và kháng cự."]
  },
  "EMA": {
    "title": "EMA - Đường trung bình động hàm mũ",
    "what": "Đường trung bình động coi trọng giá đóng cửa gần đây hơn, nên bám giá nhanh hơn đường trung bình đơn giản.",
    "calc": "EMA = 2 / (N + 1) x giá đóng cửa + (N - 1) / (N + 1) x EMA trước đó",
    "use": ["Đọc giống đường trung bình đơn giản; đổi hướng sớm hơn nhưng cho nhiều tín hiệu nhiễu hơn."]
  },
  "BOLL": {
    "title": "BOLL - Dải Bollinger",
    "what": "Dải giữa (giá đóng cửa trung bình của N nến) cùng dải trên và dải dưới cách nó một số lần độ lệch chuẩn.",
    "calc": "MID = MA(CLOSE, N); UPPER = MID + P / 10 x STD(CLOSE, N); LOWER = MID - P / 10 x STD(CLOSE, N)",
    "use": ["Dải thu hẹp báo hiệu thị trường yên ắng, thường kết thúc bằng một biến động mạnh.",
      "Giá gần dải trên là cao so với thời gian gần đây, gần dải dưới là thấp."]
  },
  "SAR": {
    "title": "SAR - Parabolic SAR (dừng và đảo chiều)",
    "what": "Các chấm nằm dưới giá khi xu hướng tăng và trên giá khi xu hướng giảm; xu hướng đảo chiều khi giá cắt qua các chấm.",
    "calc": "SAR(kế tiếp) = SAR + AF x (EP - SAR); hệ số gia tốc AF tăng một bước, đến mức tối đa, mỗi khi có cực trị mới EP.",
    "use": ["Dùng làm cắt lỗ động: đóng vị thế mua khi giá rơi xuống dưới các chấm."]
  },
  "BBI": {
    "title": "BBI - Chỉ số tăng giảm",
    "what": "Trung bình của bốn đường trung bình động giá đóng cửa (mặc định 3, 6, 12 và 24 nến) gộp thành một đường.",
    "calc": "BBI = (MA(3) + MA(6) + MA(12) + MA(24)) / 4",
    "use": ["Giá đóng cửa trên BBI được xem là mạnh, dưới BBI là yếu."]
  },
  "ENE": {
    "title": "ENE - Đường bao",
    "what": "Đường trung bình giá đóng cửa cùng một đường trên và một đường dưới cách nó một tỷ lệ phần trăm cố định.",
    "calc": "UPPER = (1 + M1 / 100) x MA(CLOSE, N); LOWER = (1 - M2 / 100) x MA(CLOSE, N); ENE = (UPPER + LOWER) / 2",
    "use": ["Khi thị trường đi ngang, giá thường quay đầu tại các đường; đóng cửa vượt một đường có thể mở ra xu hướng."]
  },
  "MACD": {
    "title": "MACD - Hội tụ phân kỳ trung bình động",
    "what": "DIFF là hiệu của đường EMA nhanh và EMA chậm của giá đóng cửa, DEA là đường trung bình của DIFF; các cột thể hiện gấp đôi hiệu của chúng.",
    "calc": "DIFF = EMA(CLOSE, 12) - EMA(CLOSE, 26); DEA = EMA(DIFF, 9); MACD = 2 x (DIFF - DEA)",
    "use": ["DIFF cắt lên DEA được xem là tín hiệu mua, cắt xuống là tín hiệu bán.",
      "Giá lập đỉnh mới trong khi MACD thì không (phân kỳ) cảnh báo xu hướng đang yếu đi."]
  },
  "KDJ": {
    "title": "KDJ - Dao động ngẫu nhiên",
    "what": "Vị trí của giá đóng cửa trong biên độ của N nến gần nhất, được làm mượt thành K và D; J khuếch đại chênh lệch giữa chúng.",
    "calc": "RSV = (CLOSE - LLV(LOW, N)) / (HHV(HIGH, N) - LLV(LOW, N)) x 100; K = SMA(RSV, 3, 1); D = SMA(K, 3, 1); J = 3K - 2D",
    "use": ["Trên 80 được xem là quá mua, dưới 20 là quá bán.",
      "K cắt lên D ở vùng thấp được xem là tín hiệu mua."]
  },
  "RSI": {
    "title": "RSI - Chỉ số sức mạnh tương đối",
    "what": "Tỷ trọng các phiên tăng trong mọi biến động giá của N nến gần nhất, từ 0 đến 100, cho ba độ dài.",
    "calc": "RSI = SMA(MAX(CLOSE - giá đóng cửa trước, 0), N, 1) / SMA(ABS(CLOSE - giá đóng cửa trước), N, 1) x 100",
    "use": ["Trên 70 thị trường được xem là quá mua, dưới 30 là quá bán."]
  },
  "ATR": {
    "title": "ATR - Biên độ dao động thực trung bình",
    "what": "Mức giá di chuyển trong một nến, lấy trung bình trên N nến; đo độ biến động, không cho biết hướng.",
    "calc": "TR = MAX(HIGH - LOW, ABS(giá đóng cửa trước - HIGH), ABS(giá đóng cửa trước - LOW)); ATR = MA(TR, N)",
    "use": ["Điểm cắt lỗ thường đặt cách giá vào lệnh một bội số của ATR."]
  },
  "CCI": {
    "title": "CCI - Chỉ số kênh hàng hóa",
    "what": "Mức giá điển hình lệch khỏi trung bình của nó, tính theo độ lệch trung bình.",
    "calc": "TYP = (HIGH + LOW + CLOSE) / 3; CCI = (TYP - MA(TYP, N)) / (0.015 x AVEDEV(TYP, N))",
    "use": ["Trên +100 giá cao bất thường, dưới -100 thấp bất thường."]
  },
  "BIAS": {
    "title": "BIAS - Tỷ lệ chênh lệch",
    "what": "Giá đóng cửa cao hơn hoặc thấp hơn đường trung bình bao nhiêu phần trăm, cho ba độ dài.",
    "calc": "BIAS = (CLOSE - MA(CLOSE, N)) / MA(CLOSE, N) x 100",
    "use": ["Chênh lệch lớn thường thu hẹp lại khi giá quay về đường trung bình."]
  },
  "WR": {
    "title": "WR - Williams %R",
    "what": "Vị trí của giá đóng cửa trong biên độ của N nến gần nhất, tính từ đỉnh cao nhất xuống, từ 0 đến 100, cho hai độ dài.",
    "calc": "WR = (HHV(HIGH, N) - CLOSE) / (HHV(HIGH, N) - LLV(LOW, N)) x 100",
    "use": ["Gần 0 được xem là quá mua, gần 100 là quá bán."]
  },
  "VOL": {
    "title": "VOL - Khối lượng",
    "what": "Khối lượng giao dịch của mỗi nến cùng hai đường trung bình động của nó.",
    "calc": "MAVOL = MA(VOLUME, M)",
    "use": ["Biến động đi kèm khối lượng tăng được xem là mạnh hơn biến động khi khối lượng giảm."]
  }
});
