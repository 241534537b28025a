// The one implementation of IGoods (see IGoods.h for the contract). Made only by the catalogue,
// which gives it its id right after creation.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "quote/IGoods.h"

class CGoodsNew : public IGoods {
 public:
  CGoodsNew() = default;
  ~CGoodsNew() override = default;

  void Reset() override;
  int32_t GetId() const override { return id_; }
  uint8_t GetMarket() const override { return market_; }
  std::u16string GetCodeText() const override { return GetText(-2); }
  std::u16string GetNameText() const override { return GetText(-1); }
  void SetValue(const std::string& text, int16_t id) override;
  double GetValue(int16_t id) const override;
  std::u16string GetText(int16_t id) const override;
  void Touch() override;
  int8_t Compare(const IGoods& other, int16_t id, int8_t direction) const override;
  void Lock() override { lock_.lock(); }
  void Unlock() override { lock_.unlock(); }
  void SetFavorite(int favorite) override { favorite_ = static_cast<uint8_t>(favorite & 0xFF); }
  bool IsFavorite() const override { return favorite_ != 0; }
  int32_t GetType() const override { return type_; }
  void SetType(int32_t type) override { type_ = type; }
  int32_t GetTradeFlag() const override { return tradeFlag_; }
  void SetTradeFlag(int32_t flag) override { tradeFlag_ = flag; }
  int GetDecimals() const override;
  std::string GetCode() const override { return code_; }
  std::string GetName() const override { return name_; }
  FormattedValue Format(int16_t id) const override { return FormatEx(id, false); }
  bool IsTradingClosed() const override;
  std::string GetStatusText() const override;
  std::string GetWebName() const override { return webName_; }
  std::u16string GetWebNameText() const override;

  // id / 100000000 becomes the market.
  void SetId(int32_t id);
  // id / 1000000 becomes the market (an older id scheme; the catalogue does not use it).
  void SetIdShort(int32_t id);
  void SetAux(int index, int32_t value);
  int32_t GetAux(int index) const;
  void SetExtraText1(const std::u16string& text) { extraText_[0] = text; }
  void SetExtraText2(const std::u16string& text) { extraText_[1] = text; }
  const std::u16string& GetExtraText1() const { return extraText_[0]; }
  const std::u16string& GetExtraText2() const { return extraText_[1]; }
  // force: the up/down colour even while the instrument is closed.
  FormattedValue FormatEx(int16_t id, bool force) const;

  // Changes whenever any instrument's primary or secondary code changes, so that code indexes
  // (the catalogue's) know when to rebuild.
  static uint64_t CodeGeneration() { return codeGeneration_.load(std::memory_order_relaxed); }

  // A decimal text read exactly: value = mantissa / 10^scale. Texts that are not a plain
  // decimal number (or carry more than 18 digits) are compared by their double instead.
  struct Decimal {
    int64_t mantissa = 0;
    int8_t scale = 0;
    bool exact = false;
  };
  static Decimal ReadDecimal(const std::string& text);
  // -1, 0 or 1: a against b as numbers, whatever their decimal counts.
  static int CompareDecimals(const Decimal& a, double aNumber, const Decimal& b, double bNumber);

 private:
  struct GoodsValue {
    std::u16string text;
    double number = 0.0;
    Decimal decimal;
  };

  std::recursive_mutex lock_;
  uint8_t market_ = 255;
  int32_t id_ = -1;
  int32_t type_ = 0;
  int32_t tradeFlag_ = 0;
  uint8_t favorite_ = 0;
  std::map<int16_t, GoodsValue> values_;
  GoodsValue reference_;  // the previous close (field 0); zero until one is stored
  std::string code_, name_, webName_;
  std::u16string groupName_;
  int32_t aux_[2] = {0, 0};
  std::u16string extraText_[2];

  static inline std::atomic<uint64_t> codeGeneration_{0};
};
