// The drawing-file store of the signed-in user: an index of the instruments that have drawings
// and, per instrument, a cache of the drawing texts of its chart periods (each an opaque JSON
// text that a chart's manager wrote, {"<period>":[tools]}). Files, under the user's folder U:
//   U/drawtool/key_draw_index.idx          {"index":[{"goods","updatetime"}]}
//   U/drawtool/key_draw_data_<code>.draw   {"checksum","goods","tools":[{period:[...]}...],"ver"}
// with the instrument code escaped so that any code stays one file name inside the folder.
// Every file is written whole to a temporary and renamed over the old one; one that does not
// read back as a sane drawing file is refused whole (kept aside as "<name>.bad") and what the
// store held before stays.
//
// Listeners (the charts' managers) hear OnGoodsExtraData(code) when an instrument's drawings
// are current: after LoadGoods of that code, and after a save by another chart of that code, so
// that two charts of one instrument never write over each other's drawings.
//
// Threads: user-interface thread; listeners are called synchronously. One store per process,
// made before start-up code runs.
#pragma once

#include <map>
#include <string>
#include <vector>

class IGoodsExtraDataListener {
 public:
  virtual ~IGoodsExtraDataListener() = default;
  // The drawings of instrument `code` are current in the store.
  virtual void OnGoodsExtraData(const std::string& code) = 0;
};

class CExtraDataMgr {
 public:
  virtual ~CExtraDataMgr() = default;
};

class CDrawToolData : public CExtraDataMgr {
 public:
  // Bounds of a sane drawing file.
  static constexpr size_t kMaxFileBytes = 16u << 20;
  static constexpr unsigned kMaxPeriods = 64;
  static constexpr unsigned kMaxToolsPerPeriod = 10000;
  static constexpr unsigned kMaxIndexEntries = 100000;

  struct IndexEntry {
    std::string goods;
    std::string updatetime;  // "%Y%m%d%H%M%S", local time
  };

  static CDrawToolData* GetInstance();
  static CDrawToolData* Instance() { return GetInstance(); }

  // After each sign-in: forgets index and cache and reads the index of the user's folder (with
  // or without a final separator). An empty folder means nobody is signed in: nothing is read
  // or written until the next call.
  void LoadIndex(const std::string& userFolder);
  void AddListener(IGoodsExtraDataListener* listener);
  void RemoveListener(IGoodsExtraDataListener* listener);
  // Makes the instrument's drawings current (cache or file) and tells the listeners.
  void LoadGoods(const std::string& code);
  // The stored text of that period; empty when there is none.
  void GetDrawing(const std::string& code, const std::string& period, std::string& text) const;
  void SetDrawing(const std::string& code, const std::string& period, const std::string& text);
  // Writes (or, with no drawings left, deletes) the instrument's file and rewrites the index;
  // then the other listeners hear of the change (`from` is the one that saved).
  void SaveGoods(const std::string& code, IGoodsExtraDataListener* from = nullptr);

  const std::map<std::string, IndexEntry>& GetIndex() const { return index_; }
  bool IsCached(const std::string& code) const { return cache_.count(code) != 0; }
  const std::string& GetFolder() const { return folder_; }
  std::string IndexPath() const;
  std::string DataPath(const std::string& code) const;
  // The file-name part of an instrument's data file: "key_draw_data_" and the escaped code.
  static std::string DataKey(const std::string& code);

 private:
  struct DrawData {
    int ver = 0;
    int checksum = 0;
    std::string goods;
    std::string updatetime;  // empty when the data came from a file
    bool changed = false;
    bool fromFile = false;
    std::map<std::string, std::string> drawings;  // period -> text
  };

  // Reads the instrument's data file into the cache; false when it is missing or refused (the
  // cache then keeps what it had).
  bool ReadDataFile(const std::string& code);
  bool ParseDataFile(const std::string& text, DrawData* out) const;
  void ParseIndex(const std::string& text);
  std::string BuildDataJson(const DrawData& data) const;
  void SaveIndex();
  void Refuse(const std::string& path) const;
  void NotifyListeners(const std::string& code, IGoodsExtraDataListener* except = nullptr);

  std::map<std::string, IndexEntry> index_;
  std::map<std::string, DrawData> cache_;
  std::vector<IGoodsExtraDataListener*> listeners_;
  std::string folder_;
};
