// The drawing-file store: the index and data files of a user, what a sign-in reads, codes that
// could leave the folder, a data file the index does not name, damaged and hostile files, and a
// save cut off by kill -9.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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
  }
  void TearDown() override {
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
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path Dir() const { return folder_ / "drawtool"; }
  // Every file name in the user's folder tree, relative to it.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder_))
      if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  kit::TestDriver driver_;
  CDrawToolData* store_ = CDrawToolData::GetInstance();
  fs::path folder_;
  Listener listener_;
};

constexpr const char* kDay = R"({"day":[{"dt":"line","l":1,"r":2,"t":1.08345,"b":1.1}]})";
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
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipefd[0]);
    for (int n = 0;; ++n) {
      store_->SetDrawing("BTCUSD", "day", big[n % 2]);
      store_->SaveGoods("BTCUSD");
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

}  // namespace
