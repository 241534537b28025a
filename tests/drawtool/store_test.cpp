// The drawing-file store: the index and data files of a user, what a sign-in reads, codes that
// could leave the folder, a data file the index does not name, damaged and hostile files, a
// save cut off by kill -9, and saves that the writer thread has not carried out yet.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/JsonUtil.h"
#include "drawtool/CDrawToolData.h"
#include "platform/kit/TestDriver.h"

namespace {

namespace fs = std::filesystem;

struct Listener : IGoodsExtraDataListener {
  std::vector<std::string> heard;
  void OnGoodsExtraData(const std::string& code) override { heard.push_back(code); }
};

class DrawingStore : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("drawstore-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    store_->LoadIndex(folder_.string());
    store_->AddListener(&listener_);
    store_->SetNoticeSink([this](CDrawToolData::Notice notice, const std::string& code, const std::string& keptAs,
                                 const std::vector<CDrawToolData::Refused>& refused) {
      notices_.push_back({notice, code, keptAs, refused});
    });
  }
  void TearDown() override {
    store_->SetNoticeSink(nullptr);
    store_->RemoveListener(&listener_);
    store_->LoadIndex("");
    fs::remove_all(folder_);
  }
  // Signs in again: index and cache forgotten, the index read back from the folder.
  void SignInAgain() { store_->LoadIndex(folder_.string()); }
  std::string Drawing(const std::string& code, const std::string& period) {
    std::string text;
    store_->GetDrawing(code, period, text);
    return text;
  }
  // The test's own reads and writes of the files come after the store's queued ones.
  std::string Read(const fs::path& path) {
    store_->Flush();
    return ReadAsIs(path);
  }
  // The file as it is now, queued saves or not.
  static std::string ReadAsIs(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const fs::path& path, const std::string& text) {
    store_->Flush();
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path Dir() const { return folder_ / "drawtool"; }
  // Every file name in the user's folder tree, relative to it.
  std::vector<std::string> Files() const {
    store_->Flush();
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder_))
      if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  struct Told {
    CDrawToolData::Notice notice;
    std::string code;
    std::string keptAs;
    std::vector<CDrawToolData::Refused> refused;
  };

  kit::TestDriver driver_;
  CDrawToolData* store_ = CDrawToolData::GetInstance();
  fs::path folder_;
  Listener listener_;
  std::vector<Told> notices_;
};

constexpr const char* kDay = R"({"day":[{"dt":"line","l":1,"r":2,"t":1.08345,"b":1.1}]})";
constexpr const char* kWeek = R"({"week":[{"dt":"line","l":1,"r":2,"t":1.5,"b":1.25}]})";
constexpr const char* kMin5 = R"({"min5":[{"dt":"text","txt":"a \"q\" \\ b","l":1,"r":1,"t":1.5,"b":1.5}]})";

TEST_F(DrawingStore, TwoPeriodsGoToOneFileAndComeBackAfterASignIn) {
  store_->SetDrawing("BTCUSD", "min5", kMin5);
  store_->SetDrawing("BTCUSD", "day", kDay);
  store_->SaveGoods("BTCUSD");
  const Json::Value file = ParseJson(Read(Dir() / "key_draw_data_BTCUSD.draw"));
  ASSERT_TRUE(file["tools"].isArray());
  ASSERT_EQ(file["tools"].size(), 2u);
  EXPECT_TRUE(file["tools"][0].isMember("day")) << "periods in order of name: day before min5";
  EXPECT_TRUE(file["tools"][1].isMember("min5"));
  EXPECT_EQ(file["goods"].asString(), "BTCUSD");
  const Json::Value index = ParseJson(Read(Dir() / "key_draw_index.idx"));
  ASSERT_EQ(index["index"].size(), 1u);
  EXPECT_EQ(index["index"][0]["goods"].asString(), "BTCUSD");
  EXPECT_EQ(index["index"][0]["updatetime"].asString().size(), 14u);

  SignInAgain();
  EXPECT_FALSE(store_->IsCached("BTCUSD"));
  listener_.heard.clear();
  store_->LoadGoods("BTCUSD");
  EXPECT_EQ(listener_.heard, std::vector<std::string>{"BTCUSD"});
  EXPECT_EQ(ParseJson(Drawing("BTCUSD", "day")), ParseJson(kDay));
  EXPECT_EQ(ParseJson(Drawing("BTCUSD", "min5")), ParseJson(kMin5)) << "quotes and backslashes intact";
  EXPECT_EQ(Drawing("BTCUSD", "week"), "");
}

TEST_F(DrawingStore, TheLastDrawingGoneTakesItsFileAndTheIndexWithIt) {
  store_->SetDrawing("BTCUSD", "day", kDay);
  store_->SaveGoods("BTCUSD");
  store_->SetDrawing("XAUUSD", "day", kDay);
  store_->SaveGoods("XAUUSD");
  store_->SetDrawing("XAUUSD", "day", "");
  store_->SaveGoods("XAUUSD");
  EXPECT_EQ(Files(), (std::vector<std::string>{"drawtool/key_draw_data_BTCUSD.draw", "drawtool/key_draw_index.idx"}));
  store_->SetDrawing("BTCUSD", "day", "null");
  store_->SaveGoods("BTCUSD");
  EXPECT_EQ(Files(), std::vector<std::string>{}) << "no drawings: no data file and no index";
}

TEST_F(DrawingStore, AnEmptiedPeriodIsLeftOutOfTheFile) {
  store_->SetDrawing("BTCUSD", "day", kDay);
  store_->SetDrawing("BTCUSD", "min5", kMin5);
  store_->SaveGoods("BTCUSD");
  store_->SetDrawing("BTCUSD", "min5", "");
  store_->SaveGoods("BTCUSD");
  const Json::Value file = ParseJson(Read(Dir() / "key_draw_data_BTCUSD.draw"));
  ASSERT_EQ(file["tools"].size(), 1u);
  EXPECT_TRUE(file["tools"][0].isMember("day"));
}

TEST_F(DrawingStore, CodesNeverLeaveTheDrawingFolder) {
  const std::string codes[] = {"../../escape", "EUR/USD", "C:\\x", "..", "a%2Fb", "BTC USD", "日本"};
  for (const std::string& code : codes) {
    store_->SetDrawing(code, "day", kDay);
    store_->SaveGoods(code);
  }
  std::set<std::string> names;
  for (const std::string& f : Files()) {
    EXPECT_EQ(f.rfind("drawtool/", 0), 0u) << f << " lies outside the drawing folder";
    EXPECT_EQ(f.find('/', 9), std::string::npos) << f << " made a folder";
    names.insert(f);
  }
  EXPECT_EQ(names.size(), std::size(codes) + 1) << "one file each, none shared";
  EXPECT_EQ(CDrawToolData::DataKey("BTCUSD"), "key_draw_data_BTCUSD") << "plain codes keep their names";
  SignInAgain();
  for (const std::string& code : codes) {
    store_->LoadGoods(code);
    EXPECT_EQ(ParseJson(Drawing(code, "day")), ParseJson(kDay)) << code;
  }
}

TEST_F(DrawingStore, ADataFileTheIndexDoesNotNameIsReadAndKept) {
  // The index was lost; the instrument's file is still there.
  Write(Dir() / "key_draw_data_BTCUSD.draw",
        std::string(R"({"checksum":0,"goods":"BTCUSD","tools":[)") + kDay + "],\"ver\":0}");
  SignInAgain();
  store_->LoadGoods("BTCUSD");
  EXPECT_EQ(listener_.heard, std::vector<std::string>{"BTCUSD"});
  EXPECT_EQ(ParseJson(Drawing("BTCUSD", "day")), ParseJson(kDay));
  store_->SetDrawing("BTCUSD", "min5", kMin5);
  store_->SaveGoods("BTCUSD");
  EXPECT_EQ(ParseJson(Read(Dir() / "key_draw_data_BTCUSD.draw"))["tools"].size(), 2u) << "the day's drawings stay";

  // A chart that saves before anything was loaded keeps the file's other periods too.
  SignInAgain();
  store_->SetDrawing("BTCUSD", "week", kDay);
  store_->SaveGoods("BTCUSD");
  EXPECT_EQ(ParseJson(Read(Dir() / "key_draw_data_BTCUSD.draw"))["tools"].size(), 3u);
}

TEST_F(DrawingStore, ADamagedOrHostileFileIsRefusedWholeAndKeptAside) {
  std::string huge = R"({"goods":"BTCUSD","tools":[)";
  for (int i = 0; i < 70; ++i) huge += std::string(i ? "," : "") + "{\"p" + std::to_string(i) + "\":[]}";
  huge += "]}";
  const std::string hostile[] = {
      R"({"goods":"BTCUSD","tools":[{"day":[{"dt":"triangle","lc":2000000000}]}]})",
      R"({"goods":"BTCUSD","tools":[{"day":[{"dt":"line"},)",
      huge,
      R"({"goods":"BTCUSD","tools":[{"day":[1,2,3]}]})",
      R"({"goods":"BTCUSD","tools":{"day":[]}})",
  };
  const fs::path file = Dir() / "key_draw_data_BTCUSD.draw";
  for (const std::string& bad : hostile) {
    store_->SetDrawing("BTCUSD", "day", kDay);
    store_->SaveGoods("BTCUSD");
    SignInAgain();
    store_->LoadGoods("BTCUSD");  // read from the file: the cache holds what the chart shows
    ASSERT_EQ(ParseJson(Drawing("BTCUSD", "day")), ParseJson(kDay));
    Write(file, bad);
    fs::remove(fs::path(file.string() + ".bad"));
    listener_.heard.clear();
    store_->LoadGoods("BTCUSD");
    EXPECT_EQ(ParseJson(Drawing("BTCUSD", "day")), ParseJson(kDay)) << bad.substr(0, 60) << ": the drawings stay";
    EXPECT_EQ(Read(file.string() + ".bad"), bad) << "the refused file is kept aside, not lost";
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(DrawingStore, ADamagedIndexLeavesTheIndexAsItWas) {
  store_->SetDrawing("BTCUSD", "day", kDay);
  store_->SaveGoods("BTCUSD");
  Write(Dir() / "key_draw_index.idx", R"({"index":[{"goods":"BTC)");
  SignInAgain();
  EXPECT_TRUE(store_->GetIndex().empty());
  Write(Dir() / "key_draw_index.idx",
        R"({"index":[{"goods":"A","updatetime":"20251210093000"},{"goods":"B"},{"goods":1,"updatetime":"x"}]})");
  SignInAgain();
  ASSERT_EQ(store_->GetIndex().size(), 1u) << "elements without two string members are skipped";
  EXPECT_EQ(store_->GetIndex().begin()->first, "A");
}

TEST_F(DrawingStore, ASaveTellsTheOtherChartsOfThatInstrumentOnly) {
  Listener saver;
  store_->AddListener(&saver);
  store_->SetDrawing("BTCUSD", "day", kDay);
  store_->SaveGoods("BTCUSD", &saver);
  EXPECT_EQ(listener_.heard, std::vector<std::string>{"BTCUSD"}) << "the other chart hears of it";
  EXPECT_TRUE(saver.heard.empty()) << "the chart that saved does not";
  store_->RemoveListener(&saver);
}

TEST_F(DrawingStore, AKilledSaveLeavesTheLastWholeFileReadable) {
  // Two drawing sets of some size, saved in turn by a child until it is killed mid-way.
  std::string big[2];
  for (int set = 0; set < 2; ++set) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < 3000; ++i) {
      Json::Value tool;
      tool["dt"] = "line";
      tool["l"] = i;
      tool["r"] = i + set;
      tool["t"] = 1.08345 + i;
      tool["b"] = 1.1;
      list.append(tool);
    }
    Json::Value root;
    root["day"] = list;
    big[set] = JsonToString(root);
  }
  store_->SetDrawing("BTCUSD", "day", big[0]);
  store_->SaveGoods("BTCUSD");
  store_->Flush();
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipefd[0]);
    // A store of the child's own: a forked process has none of the parent's threads, so the
    // parent's store has no writer here.
    CDrawToolData store;
    store.LoadIndex(folder_.string());
    for (int n = 0;; ++n) {
      store.SetDrawing("BTCUSD", "day", big[n % 2]);
      store.SaveGoods("BTCUSD");
      store.Flush();
      char c = 1;
      if (::write(pipefd[1], &c, 1) != 1) ::_exit(1);
    }
  }
  ::close(pipefd[1]);
  // Killed once it has saved a few times, while it is busy saving again.
  for (int saves = 0; saves < 5;) {
    char c;
    if (::read(pipefd[0], &c, 1) == 1) ++saves;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipefd[0]);
  SignInAgain();
  store_->LoadGoods("BTCUSD");
  const std::string shown = Drawing("BTCUSD", "day");
  EXPECT_TRUE(shown == big[0] || shown == big[1]) << "a whole set, not a cut one (" << shown.size() << " bytes)";
  EXPECT_TRUE(fs::exists(Dir() / "key_draw_data_BTCUSD.draw"));
}

// A file cut short (a disk that filled, a copy that stopped) or with bytes after its end is not a
// smaller file: read as far as it goes, the next save would write it back without the rest.
TEST_F(DrawingStore, AFileThatIsNotWholeIsRefusedKeptAsideAndTold) {
  store_->SetDrawing("BTCUSD", "day", kDay);
  store_->SetDrawing("BTCUSD", "min5", kMin5);
  store_->SaveGoods("BTCUSD");
  const fs::path file = Dir() / "key_draw_data_BTCUSD.draw";
  const std::string whole = Read(file);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut at 10 %", whole.substr(0, whole.size() / 10)},
      {"cut at 30 %", whole.substr(0, whole.size() * 3 / 10)},
      {"cut at 50 %", whole.substr(0, whole.size() / 2)},
      {"cut at 70 %", whole.substr(0, whole.size() * 7 / 10)},
      {"cut at 90 %", whole.substr(0, whole.size() * 9 / 10)},
      {"the last byte missing", whole.substr(0, whole.size() - 1)},
      {"bytes after its end", whole + "\x04\x04\x04\x04"},
      {"a second value after it", whole + whole},
      {"zeros where its end should be", whole.substr(0, whole.size() / 2) + std::string(whole.size() / 2, '\0')},
      {"zeros after its end", whole + std::string(4096, '\0')},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Dir());
    Write(file, c.bytes);
    SignInAgain();
    notices_.clear();
    listener_.heard.clear();
    store_->LoadGoods("BTCUSD");
    EXPECT_EQ(Drawing("BTCUSD", "day"), "") << "a part of the file was served";
    EXPECT_EQ(Drawing("BTCUSD", "min5"), "");
    EXPECT_TRUE(listener_.heard.empty());
    ASSERT_EQ(notices_.size(), 1u) << "the trader was not told";
    EXPECT_EQ(notices_[0].notice, CDrawToolData::Notice::kDamaged);
    EXPECT_EQ(notices_[0].code, "BTCUSD");
    EXPECT_EQ(notices_[0].keptAs, file.string() + ".bad");
    EXPECT_EQ(Read(file.string() + ".bad"), c.bytes) << "the refused file is kept aside whole";
    EXPECT_FALSE(fs::exists(file));

    // The chart's next drawing starts a new file; the kept one stays as it was.
    store_->SetDrawing("BTCUSD", "week", kWeek);
    store_->SaveGoods("BTCUSD");
    EXPECT_EQ(Read(file.string() + ".bad"), c.bytes);
    const Json::Value saved = ParseJson(Read(file));
    ASSERT_EQ(saved["tools"].size(), 1u);
    EXPECT_TRUE(saved["tools"][0].isMember("week"));
  }
}

// A chart that saves before anything was read merges the file's other periods: a file that
// cannot be read is kept aside first, never written over, and a second one never over the first.
TEST_F(DrawingStore, ASaveBeforeAnyReadKeepsADamagedFileAside) {
  const fs::path file = Dir() / "key_draw_data_BTCUSD.draw";
  const std::string cut[] = {R"({"checksum":0,"goods":"BTCUSD","tools":[{"day":[{"dt":"line","l":1)",
                             R"({"checksum":0,"goods":"BTCUSD","tools":[{"min5":[)"};
  const std::string aside[] = {file.string() + ".bad", file.string() + ".bad-2"};
  for (int i = 0; i < 2; ++i) {
    Write(file, cut[i]);
    SignInAgain();
    notices_.clear();
    store_->SetDrawing("BTCUSD", "week", kWeek);
    store_->SaveGoods("BTCUSD");
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].keptAs, aside[i]);
    EXPECT_EQ(ParseJson(Read(file))["tools"].size(), 1u);
  }
  EXPECT_EQ(Read(aside[0]), cut[0]) << "the first kept file was written over";
  EXPECT_EQ(Read(aside[1]), cut[1]);
}

// Files as earlier writers or a hand may have left them still read: blanks, a byte-order mark,
// comments and commas before a closing bracket are part of a whole JSON text.
TEST_F(DrawingStore, WellFormedFilesStillRead) {
  const std::string files[] = {
      std::string(R"({"checksum":0,"goods":"BTCUSD","tools":[)") + kDay + R"(],"ver":0})",
      std::string("\xEF\xBB\xBF{\n  \"goods\": \"BTCUSD\",\n  \"tools\": [") + kDay + "]\n}\n",
      std::string(R"({ /* saved */ "goods":"BTCUSD","tools":[)") + kDay + ",],} // end",
  };
  for (const std::string& text : files) {
    Write(Dir() / "key_draw_data_BTCUSD.draw", text);
    SignInAgain();
    store_->LoadGoods("BTCUSD");
    EXPECT_EQ(ParseJson(Drawing("BTCUSD", "day")), ParseJson(kDay)) << text;
    EXPECT_TRUE(notices_.empty()) << text;
  }
}

// A file whose "goods" names another instrument (copied or renamed by hand) must not take that
// instrument's place: the next save of that instrument would write over its file.
TEST_F(DrawingStore, AFileIsReadOnlyForTheInstrumentItIsStoredFor) {
  const struct {
    const char* name;
    std::string goods;
  } cases[] = {
      {"another instrument", R"("goods":"EURUSD",)"},
      {"another letter case", R"("goods":"xauusd",)"},
      {"no goods", ""},
      {"empty goods", R"("goods":"",)"},
      {"a number", R"("goods":7,)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Dir());
    SignInAgain();
    store_->SetDrawing("EURUSD", "day", kDay);
    store_->SaveGoods("EURUSD");
    const std::string eurusdFile = Read(Dir() / "key_draw_data_EURUSD.draw");
    const std::string xau = "{" + c.goods + R"("tools":[)" + kMin5 + "]}";
    Write(Dir() / "key_draw_data_XAUUSD.draw", xau);
    SignInAgain();
    notices_.clear();
    store_->LoadGoods("EURUSD");
    store_->LoadGoods("XAUUSD");
    EXPECT_FALSE(store_->IsCached("XAUUSD"));
    EXPECT_EQ(ParseJson(Drawing("EURUSD", "day")), ParseJson(kDay)) << "EURUSD's drawings were replaced";
    EXPECT_EQ(Drawing("EURUSD", "min5"), "");
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].code, "XAUUSD");
    EXPECT_EQ(Read(Dir() / "key_draw_data_XAUUSD.draw.bad"), xau);

    store_->SetDrawing("EURUSD", "week", kWeek);
    store_->SaveGoods("EURUSD");
    const Json::Value saved = ParseJson(Read(Dir() / "key_draw_data_EURUSD.draw"));
    ASSERT_EQ(saved["tools"].size(), 2u) << "EURUSD's file lost its drawings";
    EXPECT_TRUE(saved["tools"][0].isMember("day"));
    EXPECT_EQ(saved["goods"], "EURUSD");
    EXPECT_NE(eurusdFile, "");
  }
}

// What is written must read back: a save beyond what the reader takes is not written (the file
// keeps its last good drawings) and the trader is told then, not at the next sign-in.
TEST_F(DrawingStore, TheSizeLimitIsTheSameForWritingAndReading) {
  const fs::path file = Dir() / "key_draw_data_BTCUSD.draw";
  auto textOf = [](size_t n) {
    return R"({"day":[{"dt":"text","l":1,"r":1,"t":1.5,"b":1.5,"txt":")" + std::string(n, 'x') + "\"}]}";
  };
  store_->SetDrawing("BTCUSD", "day", textOf(1));
  store_->SaveGoods("BTCUSD");
  store_->Flush();
  const size_t overhead = fs::file_size(file) - 1;
  const size_t fits = CDrawToolData::kMaxFileBytes - overhead;

  store_->SetDrawing("BTCUSD", "day", textOf(fits));
  store_->SaveGoods("BTCUSD");
  store_->Flush();
  ASSERT_EQ(fs::file_size(file), CDrawToolData::kMaxFileBytes) << "a file of the largest size is written";
  EXPECT_TRUE(notices_.empty());
  SignInAgain();
  store_->LoadGoods("BTCUSD");
  EXPECT_EQ(Drawing("BTCUSD", "day").size(), textOf(fits).size()) << "and reads back";
  EXPECT_TRUE(notices_.empty());

  store_->SetDrawing("BTCUSD", "day", textOf(fits + 1));
  store_->SaveGoods("BTCUSD");
  ASSERT_EQ(notices_.size(), 1u) << "the trader is told at the save";
  EXPECT_EQ(notices_[0].notice, CDrawToolData::Notice::kTooLarge);
  EXPECT_EQ(notices_[0].code, "BTCUSD");
  store_->Flush();
  EXPECT_EQ(fs::file_size(file), CDrawToolData::kMaxFileBytes) << "the last good file stays";
  EXPECT_EQ(Drawing("BTCUSD", "day").size(), textOf(fits + 1).size()) << "the chart keeps what it shows";
  notices_.clear();
  SignInAgain();
  store_->LoadGoods("BTCUSD");
  EXPECT_EQ(Drawing("BTCUSD", "day").size(), textOf(fits).size()) << "the last good drawings come back";
  EXPECT_TRUE(notices_.empty()) << "nothing refused at the sign-in";

  // A period with more tools than a file may hold is not written either.
  Json::Value list(Json::arrayValue);
  for (unsigned i = 0; i <= CDrawToolData::kMaxToolsPerPeriod; ++i) list.append(ParseJson(R"({"dt":"line"})"));
  Json::Value many(Json::objectValue);
  many["min5"] = list;
  store_->SetDrawing("BTCUSD", "min5", JsonToString(many));
  store_->SaveGoods("BTCUSD");
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].notice, CDrawToolData::Notice::kTooLarge);
  store_->Flush();
  EXPECT_EQ(fs::file_size(file), CDrawToolData::kMaxFileBytes);
}

// A save that would go beyond the bounds keeps what fits: every drawing the file held and every
// addition that still fits; only the additions that do not are left out, and named. A drawing
// saved alongside an oversize note was lost with it, and with no earlier file nothing was kept.
TEST_F(DrawingStore, AnOversizeAdditionIsLeftOutAndEverythingElseIsKept) {
  const fs::path file = Dir() / "key_draw_data_BTCUSD.draw";
  const std::map<std::string, std::string> tools = {
      {"line1", R"({"dt":"line","l":1,"r":2,"t":1.1,"b":1.2})"},
      {"line2", R"({"dt":"line","l":3,"r":4,"t":1.3,"b":1.4})"},
      {"ray", R"({"dt":"shexian","l":5,"r":6,"t":1.5,"b":1.6})"},
      {"note", R"({"dt":"text","l":7,"r":7,"t":1.7,"b":1.7,"txt":"Buy zone )" +
                   std::string(CDrawToolData::kMaxFileBytes, 'x') + "\"}"},
  };
  using Periods = std::map<std::string, std::vector<const char*>>;
  auto text = [&tools](const std::string& period, const std::vector<const char*>& names) {
    std::string list;
    for (const char* name : names) list += (list.empty() ? "" : ",") + tools.at(name);
    return "{\"" + period + "\":[" + list + "]}";
  };
  const struct {
    const char* name;
    Periods before;  // saved first, when not empty
    Periods save;    // then saved in one save
    Periods onDisk;  // what comes back
  } cases[] = {
      {"no earlier file: the drawing saved alongside the note", {}, {{"day", {"line1", "note"}}}, {{"day", {"line1"}}}},
      {"the note first in the list", {}, {{"day", {"note", "line1"}}}, {{"day", {"line1"}}}},
      {"earlier drawings and a new one alongside the note",
       {{"day", {"line1"}}, {"week", {"ray"}}},
       {{"day", {"line1", "note", "line2"}}, {"week", {"ray"}}},
       {{"day", {"line1", "line2"}}, {"week", {"ray"}}}},
      {"the note in a period of its own",
       {{"day", {"line1"}}},
       {{"day", {"line1", "line2"}}, {"min5", {"note"}}},
       {{"day", {"line1", "line2"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Dir());
    SignInAgain();
    notices_.clear();
    if (!c.before.empty()) {
      for (const auto& [period, names] : c.before) store_->SetDrawing("BTCUSD", period, text(period, names));
      store_->SaveGoods("BTCUSD");
      SignInAgain();
    }
    for (const auto& [period, names] : c.save) store_->SetDrawing("BTCUSD", period, text(period, names));
    store_->SaveGoods("BTCUSD");
    ASSERT_EQ(notices_.size(), 1u) << "the trader is told at the save";
    EXPECT_EQ(notices_[0].notice, CDrawToolData::Notice::kTooLarge);
    ASSERT_EQ(notices_[0].refused.size(), 1u) << "only the note is left out";
    EXPECT_EQ(notices_[0].refused[0].kind, "text");
    EXPECT_EQ(notices_[0].refused[0].note.rfind("Buy zone xxx", 0), 0u) << "the note is named by its words";
    EXPECT_LT(notices_[0].refused[0].note.size(), 64u);
    store_->Flush();
    ASSERT_TRUE(fs::exists(file)) << "nothing was written";
    EXPECT_LE(fs::file_size(file), CDrawToolData::kMaxFileBytes);
    for (const auto& [period, names] : c.save)
      EXPECT_TRUE(Drawing("BTCUSD", period) == text(period, names)) << period << ": this session's chart keeps what it shows";

    notices_.clear();
    SignInAgain();
    store_->LoadGoods("BTCUSD");
    EXPECT_TRUE(notices_.empty()) << "nothing refused at the sign-in";
    for (const char* period : {"day", "week", "min5"}) {
      auto kept = c.onDisk.find(period);
      EXPECT_EQ(ParseJson(Drawing("BTCUSD", period)),
                kept == c.onDisk.end() ? Json::Value() : ParseJson(text(period, kept->second)))
          << period;
    }
    EXPECT_EQ(store_->GetIndex().count("BTCUSD"), 1u) << "the index names the file";
  }
}

// A later save keeps what the earlier one kept and tells again of what still does not fit; a
// note changed beyond the bounds keeps its earlier words in its place.
TEST_F(DrawingStore, WhatDoesNotFitIsToldAtEverySaveAndAChangedNoteKeepsItsEarlierWords) {
  const std::string line = R"({"dt":"line","l":1,"r":2,"t":1.1,"b":1.2})";
  const std::string shortNote = R"({"dt":"text","l":7,"r":7,"t":1.7,"b":1.7,"txt":"short"})";
  const std::string longNote = R"({"dt":"text","l":7,"r":7,"t":1.7,"b":1.7,"txt":")" +
                               std::string(CDrawToolData::kMaxFileBytes, 'y') + "\"}";
  const std::string ray = R"({"dt":"shexian","l":5,"r":6,"t":1.5,"b":1.6})";
  store_->SetDrawing("BTCUSD", "day", "{\"day\":[" + shortNote + "," + line + "]}");
  store_->SaveGoods("BTCUSD");
  ASSERT_TRUE(notices_.empty());
  store_->SetDrawing("BTCUSD", "day", "{\"day\":[" + longNote + "," + line + "]}");
  store_->SaveGoods("BTCUSD");
  ASSERT_EQ(notices_.size(), 1u);
  store_->SetDrawing("BTCUSD", "day", "{\"day\":[" + longNote + "," + line + "," + ray + "]}");
  store_->SaveGoods("BTCUSD");
  ASSERT_EQ(notices_.size(), 2u) << "the note is still not in the file";
  ASSERT_EQ(notices_[1].refused.size(), 1u);
  EXPECT_EQ(notices_[1].refused[0].kind, "text");

  SignInAgain();
  store_->LoadGoods("BTCUSD");
  EXPECT_EQ(ParseJson(Drawing("BTCUSD", "day")), ParseJson("{\"day\":[" + shortNote + "," + line + "," + ray + "]}"))
      << "the note keeps its place and its earlier words; the ray saved after it is kept";
}

// Saves only queue their files: with the writer held up, a run of saves from the chart leaves the
// disk as it was and the trader's charts and notices as they are at once; once it goes on, each
// instrument's file holds its last drawings, one emptied meanwhile has no file, the index names
// exactly the files, and no temporary is left.
TEST_F(DrawingStore, SavesQueuedBehindAHeldWriterLandAsTheirLastState) {
  auto dayText = [](int n) {
    return R"({"day":[{"dt":"line","l":)" + std::to_string(n) + R"(,"r":2,"t":1.5,"b":1.25}]})";
  };
  for (const char* code : {"BTCUSD", "XAUUSD", "EURUSD"}) {
    store_->SetDrawing(code, "day", dayText(0));
    store_->SaveGoods(code);
  }
  const std::vector<std::string> before = Files();
  std::map<std::string, std::string> bytesBefore;
  for (const std::string& name : before) bytesBefore[name] = Read(folder_ / name);

  store_->HoldWrites();
  listener_.heard.clear();
  int saves = 0;
  auto save = [&](const std::string& code, const std::string& period, const std::string& text) {
    store_->SetDrawing(code, period, text);
    store_->SaveGoods(code);
    ++saves;
  };
  for (int n = 1; n <= 300; ++n) {
    save("BTCUSD", "day", dayText(n));
    if (n % 3 == 0) save("GBPUSD", "week", R"({"week":[{"dt":"line","l":)" + std::to_string(n) + "}]}");
    if (n == 50) save("EURUSD", "min5", kMin5);
    if (n == 100) save("XAUUSD", "day", "");  // emptied: its file goes
    if (n == 150) save("EURUSD", "day", "");  // one period emptied, the other kept
  }
  save("BTCUSD", "min5", kMin5);
  EXPECT_EQ(listener_.heard.size(), static_cast<size_t>(saves)) << "every save told the charts at once";
  EXPECT_EQ(store_->GetIndex().count("XAUUSD"), 0u);
  EXPECT_EQ(store_->GetIndex().count("GBPUSD"), 1u) << "the index in memory is current";
  std::vector<std::string> onDisk;
  for (const auto& e : fs::recursive_directory_iterator(folder_))
    if (e.is_regular_file()) onDisk.push_back(fs::relative(e.path(), folder_).string());
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(onDisk, before) << "a save touched the disk while the writer was held up";
  for (const std::string& name : before) EXPECT_EQ(ReadAsIs(folder_ / name), bytesBefore[name]) << name << " was written";

  store_->Flush();
  EXPECT_EQ(Files(), (std::vector<std::string>{"drawtool/key_draw_data_BTCUSD.draw", "drawtool/key_draw_data_EURUSD.draw",
                                               "drawtool/key_draw_data_GBPUSD.draw", "drawtool/key_draw_index.idx"}))
      << "one file per instrument with drawings, the emptied one gone, no temporary left";
  const Json::Value index = ParseJson(Read(Dir() / "key_draw_index.idx"));
  std::vector<std::string> indexed;
  for (const Json::Value& e : index["index"]) indexed.push_back(e["goods"].asString());
  EXPECT_EQ(indexed, (std::vector<std::string>{"BTCUSD", "EURUSD", "GBPUSD"}));
  const struct {
    const char* code;
    std::map<std::string, std::string> drawings;
  } last[] = {
      {"BTCUSD", {{"day", dayText(300)}, {"min5", kMin5}}},
      {"EURUSD", {{"min5", kMin5}}},
      {"GBPUSD", {{"week", R"({"week":[{"dt":"line","l":300}]})"}}},
  };
  SignInAgain();
  for (const auto& c : last) {
    SCOPED_TRACE(c.code);
    const Json::Value file = ParseJson(Read(Dir() / (CDrawToolData::DataKey(c.code) + ".draw")));
    ASSERT_EQ(file["tools"].size(), c.drawings.size());
    store_->LoadGoods(c.code);
    for (const char* period : {"day", "week", "min5"}) {
      auto want = c.drawings.find(period);
      EXPECT_EQ(ParseJson(Drawing(c.code, period)), want == c.drawings.end() ? Json::Value() : ParseJson(want->second))
          << period;
    }
  }
}

// A sign-in to another folder while files are queued: they land in the folder they were saved
// for before it returns, and the new folder's own files are what is read. A sign-in again to the
// same folder reads the index its queued saves wrote.
TEST_F(DrawingStore, ASignInWaitsForQueuedFilesAndLandsThemInTheirOwnFolder) {
  const fs::path other = folder_ / "other-user";
  const std::string otherFile = std::string(R"({"checksum":0,"goods":"BTCUSD","tools":[)") + kWeek + R"(],"ver":0})";
  const std::string otherIndex = R"({"index":[{"goods":"BTCUSD","updatetime":"20250101000000"}]})";
  Write(other / "drawtool" / "key_draw_data_BTCUSD.draw", otherFile);
  Write(other / "drawtool" / "key_draw_index.idx", otherIndex);
  store_->HoldWrites();
  store_->SetDrawing("BTCUSD", "day", kDay);
  store_->SaveGoods("BTCUSD");
  store_->SetDrawing("XAUUSD", "min5", kMin5);
  store_->SaveGoods("XAUUSD");

  store_->LoadIndex(other.string());
  const Json::Value btc = ParseJson(ReadAsIs(Dir() / "key_draw_data_BTCUSD.draw"));
  ASSERT_EQ(btc["tools"].size(), 1u) << "the queued file did not land in its own folder by the sign-in";
  EXPECT_EQ(btc["tools"][0], ParseJson(kDay));
  EXPECT_EQ(ParseJson(ReadAsIs(Dir() / "key_draw_data_XAUUSD.draw"))["tools"][0], ParseJson(kMin5));
  EXPECT_EQ(ParseJson(ReadAsIs(Dir() / "key_draw_index.idx"))["index"].size(), 2u);
  ASSERT_EQ(store_->GetIndex().size(), 1u);
  EXPECT_EQ(store_->GetIndex().begin()->second.updatetime, "20250101000000") << "the new folder's index is read";
  store_->LoadGoods("BTCUSD");
  EXPECT_EQ(ParseJson(Drawing("BTCUSD", "week")), ParseJson(kWeek));
  EXPECT_EQ(Drawing("BTCUSD", "day"), "") << "the previous user's drawing was read as this user's";
  EXPECT_EQ(Read(other / "drawtool" / "key_draw_data_BTCUSD.draw"), otherFile) << "written into the new folder";
  EXPECT_EQ(Read(other / "drawtool" / "key_draw_index.idx"), otherIndex);
  EXPECT_FALSE(fs::exists(other / "drawtool" / "key_draw_data_XAUUSD.draw"));

  store_->HoldWrites();
  store_->SetDrawing("ETHUSD", "day", kDay);
  store_->SaveGoods("ETHUSD");
  store_->LoadIndex(other.string());
  EXPECT_EQ(store_->GetIndex().count("ETHUSD"), 1u) << "the sign-in read the index its own save had not written yet";
  EXPECT_EQ(store_->GetIndex().size(), 2u);
}

// A chart that opens an instrument whose file's removal is still queued reads what the last save
// asked for: no file, not the drawings the trader has just cleared.
TEST_F(DrawingStore, ClearedDrawingsDoNotComeBackFromAFileStillQueuedForRemoval) {
  store_->SetDrawing("BTCUSD", "day", kDay);
  store_->SaveGoods("BTCUSD");
  store_->Flush();
  store_->HoldWrites();
  store_->SetDrawing("BTCUSD", "day", "");
  store_->SaveGoods("BTCUSD");
  ASSERT_FALSE(store_->IsCached("BTCUSD"));
  listener_.heard.clear();
  store_->LoadGoods("BTCUSD");
  EXPECT_EQ(Drawing("BTCUSD", "day"), "") << "the cleared drawing came back";
  EXPECT_TRUE(listener_.heard.empty());
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

}  // namespace
