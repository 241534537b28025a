// The drawing-file store of the signed-in user: an index of the instruments that have drawings
// and, per instrument, a cache of the drawing texts of its chart periods (each an opaque JSON
// text that a chart's manager wrote, {"<period>":[tools]}). Files, under the user's folder U:
//   U/drawtool/key_draw_index.idx          {"index":[{"goods","updatetime"}]}
//   U/drawtool/key_draw_data_<code>.draw   {"checksum","goods","tools":[{period:[...]}...],"ver"}
// with the instrument code escaped so that any code stays one file name inside the folder.
// Every file is written whole to a temporary and renamed over the old one. A data file is read
// only whole and only for the instrument it is stored for: one that is cut, damaged, too large
// or names another instrument is refused whole, kept aside ("<name>.bad", or "<name>.bad-<n>"
// beside an earlier one) and the trader told; what the store held before stays. Nothing is
// written that the reader would refuse: when a save goes beyond the bounds, the file keeps
// every drawing it held and every new one that still fits, and only the additions that do not
// fit (a drawing, or the new form of a changed one) are left out and named to the trader.
//
// Listeners (the charts' managers) hear OnGoodsExtraData(code) when an instrument's drawings
// are current: after LoadGoods of that code, and after a save by another chart of that code, so
// that two charts of one instrument never write over each other's drawings.
//
// Threads: user-interface thread; listeners and the notice sink are called synchronously. The
// files are written and removed by the store's writer thread (DrawFileWriter), in the order the
// saves asked, so a save never waits for the disk; a read of a file (a sign-in, an instrument
// not cached) first waits for what is queued for it, and a sign-in or sign-out for everything
// queued, so the previous user's files land in the previous user's folder. One store per
// process, made before start-up code runs; its end writes what is still queued.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DrawFileWriter;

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
  // What the trader is told of (the shell shows it; without a sink it is only logged).
  enum class Notice {
    kDamaged,   // an instrument's file was refused and kept aside as `keptAs`
    kTooLarge,  // drawings beyond what a file may hold were not written: `refused`
  };
  // A drawing a save left out of the file.
  struct Refused {
    std::string period;  // "day", "min5", ...
    std::string kind;    // its type name, the files' "dt" ("line", "text", ...)
    std::string note;    // a text drawing's words; empty for other kinds
  };
  using NoticeSink = std::function<void(Notice notice, const std::string& code, const std::string& keptAs,
                                        const std::vector<Refused>& refused)>;

  // Bounds of a sane drawing file, on writing as on reading.
  static constexpr size_t kMaxFileBytes = 16u << 20;
  static constexpr unsigned kMaxPeriods = 64;
  static constexpr unsigned kMaxToolsPerPeriod = 10000;
  static constexpr unsigned kMaxIndexEntries = 100000;

  struct IndexEntry {
    std::string goods;
    std::string updatetime;  // "%Y%m%d%H%M%S", local time
  };

  CDrawToolData();
  ~CDrawToolData() override;

  static CDrawToolData* GetInstance();
  static CDrawToolData* Instance() { return GetInstance(); }

  // After each sign-in: writes what is queued, forgets index and cache and reads the index of
  // the user's folder (with or without a final separator). An empty folder means nobody is
  // signed in: nothing is read or written until the next call.
  void LoadIndex(const std::string& userFolder);
  // Returns once every file the saves asked for so far is on the disk (the program's end).
  void Flush();
  // Tests: the writer begins nothing until the next Flush or LoadIndex (a read of a file with a
  // save queued still waits for it).
  void HoldWrites();
  void SetNoticeSink(NoticeSink sink) { noticeSink_ = std::move(sink); }
  void AddListener(IGoodsExtraDataListener* listener);
  void RemoveListener(IGoodsExtraDataListener* listener);
  // Makes the instrument's drawings current (cache or file) and tells the listeners.
  void LoadGoods(const std::string& code);
  // The stored text of that period; empty when there is none.
  void GetDrawing(const std::string& code, const std::string& period, std::string& text) const;
  void SetDrawing(const std::string& code, const std::string& period, const std::string& text);
  // Queues the write (or, with no drawings left, the removal) of the instrument's file and of
  // the index; then the other listeners hear of the change (`from` is the one that saved).
  // Additions beyond the bounds stay in the cache (the charts keep showing them) but not in the
  // file (kTooLarge).
  void SaveGoods(const std::string& code, IGoodsExtraDataListener* from = nullptr);

  const std::map<std::string, IndexEntry>& GetIndex() const { return index_; }
  bool IsCached(const std::string& code) const { return cache_.count(code) != 0; }
  const std::string& GetFolder() const { return folder_; }
  std::string IndexPath() const;
  std::string DataPath(const std::string& code) const;
  // The file-name part of an instrument's data file: "key_draw_data_" and the escaped code.
  static std::string DataKey(const std::string& code);
  // What a data file holds.
  struct FileContent {
    int ver = 0;
    int checksum = 0;
    std::map<std::string, std::string> drawings;  // period -> text
  };
  // The content of a data file's text when it is a sane drawing file of that instrument; false,
  // with the reason in *why, when it is refused.
  static bool ReadDataText(const std::string& code, const std::string& text, FileContent* out, std::string* why);

 private:
  struct DrawData {
    int ver = 0;
    int checksum = 0;
    std::string goods;
    std::string updatetime;  // empty when the data came from a file
    bool changed = false;
    bool fromFile = false;
    std::map<std::string, std::string> drawings;  // period -> text
    std::map<std::string, std::string> stored;    // period -> text, as the file holds it
  };

  // Reads the instrument's data file into the cache; false when it is missing or refused (the
  // cache then keeps what it had).
  bool ReadDataFile(const std::string& code);
  // The file's drawings; a file that is there but refused is kept aside and the trader told.
  bool ParseDataFile(const std::string& code, const std::string& path, DrawData* out);
  void ParseIndex(const std::string& text);
  // The file's text, or false when the reader would refuse it.
  bool BuildDataJson(const std::string& code, const std::map<std::string, std::string>& drawings, int ver,
                     int checksum, std::string* text, std::string* why) const;
  void SaveIndex();
  // Moves the file aside under a name no earlier refusal took; answers that name ("" when the
  // file could not be moved).
  std::string Refuse(const std::string& path, const std::string& why) const;
  void Tell(Notice notice, const std::string& code, const std::string& keptAs,
            const std::vector<Refused>& refused = {}) const;
  void NotifyListeners(const std::string& code, IGoodsExtraDataListener* except = nullptr);

  std::map<std::string, IndexEntry> index_;
  std::map<std::string, DrawData> cache_;
  std::vector<IGoodsExtraDataListener*> listeners_;
  std::string folder_;
  NoticeSink noticeSink_;
  std::unique_ptr<DrawFileWriter> writer_;
};
