// The chart's path for the standard indicators: a formula store read into the catalogue (the
// stored texts of the well-known names give way to the built-in ones), each definition handed
// to the calculation service with the chart's bars, the result set copied in the callback.
// Expected values are worked out by hand from the functions' definitions: MA waits for a full
// window, EMA and SMA start at the first valid value, STD divides by N - 1, the empty value
// marks bars without a result.
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "FormulaHarness.h"
#include "formula/lang/IndicatorManager.h"
#include "formula/runtime/Technique.h"
#include "tests/support/WaitLimit.h"

namespace {

namespace fs = std::filesystem;

// Closes of twelve bars; the set makes high = close + 1 and low = close - 2.
const std::vector<float> kCloses = {10, 11, 12, 11, 13, 14, 13, 15, 16, 14, 15, 17};

class IndicatorsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_store = (fs::temp_directory_path() / ("dravik_e2e_" + std::to_string(::getpid()) + ".dat")).string();
        WriteStore();
        CIndicatorManager* catalogue = CIndicatorManager::GetInstance();
        ASSERT_TRUE(catalogue->LoadFile(m_store.c_str(), true));
        m_set = MakeSet(kCloses);
        DataKey key;
        key.code = "E2E";
        m_service = CTechnique::GetInstance();
        m_id = m_service->SetData("E2E", &m_set, nullptr, nullptr, key, 0, 0, nullptr, 0, m_set.Count());
    }
    void TearDown() override {
        m_service->ReleaseData(m_id);
        CTechnique::ReleaseInstance();
        CIndicatorManager::ReleaseInstance();
        std::remove(m_store.c_str());
    }

    // A store as a user's formula file holds it: the well-known names with texts of their own,
    // which loading must replace, and one formula of the user's.
    void WriteStore() {
        CIndicatorManager writer;
        for (const char* name : {"MA", "EMA", "MACD", "KDJ", "RSI", "BOLL", "ATR", "CCI", "WR", "BIAS", "BBI", "ENE", "SAR"}) {
            auto* ind = new CPZIndicator();
            ind->SetNameAndFormula(name, "STALE:CLOSE*0;");
            ASSERT_TRUE(writer.AddIndicator(ind, true));
        }
        auto* own = new CPZIndicator();
        own->SetNameAndFormula("XSIG",
                               "INPUT:N(3,1,100);M:=MA(CLOSE,N);"
                               "SIG:IF(CROSS(CLOSE,M),1,IF(CROSS(M,CLOSE),-1,0));");
        ASSERT_TRUE(writer.AddIndicator(own, true));
        ASSERT_TRUE(writer.SaveFile(m_store.c_str()));
    }

    // Queues one calculation and waits for its report; the set is the callback's copy.
    std::unique_ptr<CResultSet> Calc(const char* name, const CalcParams* params, std::string& error) {
        CPZIndicator* ind = CIndicatorManager::GetInstance()->FindIndicator(name, false);
        if (!ind) {
            error = "not in the catalogue";
            return nullptr;
        }
        std::mutex mutex;
        std::condition_variable done;
        bool reported = false;
        std::unique_ptr<CResultSet> copy;
        m_service->Calc(
            m_id, ind, m_owner, 1, params,
            [&](int, const CResultSet* rs) {
                auto kept = std::make_unique<CResultSet>();
                rs->CopyTo(kept.get());
                std::lock_guard<std::mutex> lock(mutex);
                copy = std::move(kept);
                reported = true;
                done.notify_all();
            },
            [&](int, const std::string& text) {
                std::lock_guard<std::mutex> lock(mutex);
                error = text;
                reported = true;
                done.notify_all();
            });
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, dravik_test::WaitLimit(), [&] { return reported; })) error = "no report";
        return copy;
    }

    std::string m_store;
    CKLineSet m_set;
    CTechnique* m_service = nullptr;
    int32_t m_id = -1;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
};

TEST_F(IndicatorsEndToEnd, StandardIndicatorsMatchTheirDefinitions) {
    const CalcParams boll5{{"N_2_33", 5}}, three{{"N_2_33", 3}};
    const CalcParams bbi{{"N_2_144", 2}, {"N_2_145", 3}, {"N_2_146", 4}, {"N_2_147", 5}}, ene{{"N_2_144", 5}};
    struct Case {
        const char* indicator;
        const CalcParams* params;
        const char* line;
        std::initializer_list<float> expected;
    } cases[] = {
        // MA waits for N bars; with 12 bars MA(20) has no value at all.
        {"MA", nullptr, "MA1", {E, E, E, E, 11.4f, 12.2f, 12.6f, 13.2f, 14.2f, 14.4f, 14.6f, 15.4f}},
        {"MA", nullptr, "MA2", {E, E, E, E, E, E, E, E, E, 12.9f, 13.4f, 14}},
        {"MA", nullptr, "MA3", {E, E, E, E, E, E, E, E, E, E, E, E}},
        // EMA: factor 2/(N+1), seeded with the first close.
        {"EMA", nullptr, "MA1",
         {10, 10.3333f, 10.8889f, 10.9259f, 11.6173f, 12.4115f, 12.6077f, 13.4051f, 14.2701f, 14.1801f, 14.4534f,
          15.3022f}},
        {"EMA", nullptr, "MA4",
         {10, 10.0328f, 10.0973f, 10.1269f, 10.2211f, 10.345f, 10.432f, 10.5818f, 10.7594f, 10.8657f, 11.0012f,
          11.1979f}},
        {"MACD", nullptr, "DIFF",
         {0, 0.079772f, 0.221135f, 0.249597f, 0.428596f, 0.643724f, 0.725164f, 0.94025f, 1.17782f, 1.19099f,
          1.2675f, 1.47255f}},
        {"MACD", nullptr, "DEA",
         {0, 0.0159544f, 0.0569905f, 0.0955118f, 0.162129f, 0.258448f, 0.351791f, 0.469483f, 0.611151f,
          0.727118f, 0.835195f, 0.962666f}},
        {"MACD", nullptr, "MACD",
         {0, 0.127635f, 0.328289f, 0.30817f, 0.532934f, 0.770554f, 0.746747f, 0.941535f, 1.13334f, 0.92774f,
          0.864615f, 1.01977f}},
        // KDJ: LLV/HHV windows start at bar 0, SMA(RSV,3,1) seeds with the first RSV.
        {"KDJ", nullptr, "K",
         {66.6667f, 69.4445f, 72.963f, 68.642f, 73.5391f, 77.5975f, 75.5412f, 79.5275f, 82.6479f, 75.932f,
          75.6213f, 80.0438f}},
        {"KDJ", nullptr, "D",
         {66.6667f, 67.5926f, 69.3827f, 69.1358f, 70.6036f, 72.9349f, 73.8036f, 75.7116f, 78.0237f, 77.3264f,
          76.7581f, 77.8533f}},
        {"KDJ", nullptr, "J",
         {66.6667f, 73.1481f, 80.1235f, 67.6543f, 79.4101f, 86.9227f, 79.0163f, 87.1592f, 91.8964f, 73.143f,
          73.3478f, 84.4249f}},
        // RSI: REF(CLOSE,1) is empty at bar 0, so every line starts one bar late.
        {"RSI", nullptr, "RSI1",
         {E, 100, 100, 83.3333f, 88.0952f, 89.8374f, 76.4177f, 82.641f, 85.0139f, 64.0133f, 68.6586f, 76.0716f}},
        {"RSI", nullptr, "RSI3",
         {E, 100, 100, 95.8333f, 96.1667f, 96.3203f, 92.4548f, 93.0379f, 93.3077f, 86.3254f, 86.8392f, 87.7962f}},
        // BOLL with N = 5 from the chart's parameters: MID +/- 2 sample deviations.
        {"BOLL", &boll5, "MID", {E, E, E, E, 11.4f, 12.2f, 12.6f, 13.2f, 14.2f, 14.4f, 14.6f, 15.4f}},
        {"BOLL", &boll5, "UPPER",
         {E, E, E, E, 13.6804f, 14.8077f, 14.8804f, 16.1665f, 16.8077f, 16.6804f, 16.8804f, 17.6804f}},
        {"BOLL", &boll5, "LOWER",
         {E, E, E, E, 9.11965f, 9.59232f, 10.3196f, 10.2335f, 11.5923f, 12.1196f, 12.3196f, 13.1196f}},
        // ATR: true range from the previous close, MA(TR,3) divides by 3 even over bar 0's gap.
        {"ATR", &three, "TRR", {E, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3}},
        {"ATR", &three, "ATR", {E, E, 2, 3, 3, 3, 3, 3, 3, 3.33333f, 3.33333f, 3.33333f}},
        // CCI: typical price against its mean over the mean absolute deviation.
        {"CCI", &three, "CCI", {E, E, 100, -50, 100, 80, -50, 100, 80, -100, 0, 100}},
        // WR keeps its stored RSI-style text; BIAS, BBI and ENE are sums and ratios of MAs.
        {"WR", nullptr, "WR1",
         {E, 100, 100, 90, 91.8182f, 92.5688f, 84.0055f, 86.7329f, 87.8809f, 73.7072f, 75.8693f, 79.5977f}},
        {"BIAS", nullptr, "BIAS1",
         {E, E, E, E, E, 18.3099f, 5.40541f, 15.3846f, 17.0732f, -1.17647f, 3.44828f, 13.3333f}},
        {"BBI", &bbi, "BBI",
         {E, E, E, E, 11.7875f, 12.7167f, 13.0458f, 13.7375f, 14.7167f, 14.725f, 14.775f, 15.5583f}},
        {"ENE", &ene, "UPPER",
         {E, E, E, E, 12.084f, 12.932f, 13.356f, 13.992f, 15.052f, 15.264f, 15.476f, 16.324f}},
        {"ENE", &ene, "ENE", {E, E, E, E, 11.4f, 12.2f, 12.6f, 13.2f, 14.2f, 14.4f, 14.6f, 15.4f}},
        // The user's formula: +1 where CLOSE crosses above MA(CLOSE,3), -1 where it falls below.
        {"XSIG", nullptr, "SIG", {0, 0, 0, -1, 1, 0, -1, 1, 0, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.indicator) + "." + c.line);
        std::string error;
        std::unique_ptr<CResultSet> rs = Calc(c.indicator, c.params, error);
        ASSERT_TRUE(rs) << error;
        EXPECT_EQ(rs->FindLine("STALE"), nullptr) << "the stored text was not replaced by the built-in one";
        OutputLine* line = rs->FindLine(c.line);
        ASSERT_NE(line, nullptr) << "no line " << c.line;
        EXPECT_TRUE(SeriesEq(line->GetSeries(), c.expected));
    }
}

TEST_F(IndicatorsEndToEnd, SarGivesItsLineAndItsThreeCircleDrawings) {
    std::string error;
    std::unique_ptr<CResultSet> rs = Calc("SAR", nullptr, error);
    ASSERT_TRUE(rs) << error;
    OutputLine* bb = rs->FindLine("BB");
    ASSERT_NE(bb, nullptr);
    ASSERT_TRUE(bb->GetSeries());
    ASSERT_EQ(bb->GetSeries()->size(), kCloses.size());
    EXPECT_FALSE(IsEmptyValue(bb->GetSeries()->back())) << "SAR has a value on the last bar";
    EXPECT_EQ(rs->GetElements()->size(), 3u);
}

TEST_F(IndicatorsEndToEnd, ChartParametersAndDefaultsReachTheResult) {
    std::string error;
    const CalcParams boll5{{"N_2_33", 5}};
    std::unique_ptr<CResultSet> rs = Calc("BOLL", &boll5, error);
    ASSERT_TRUE(rs) << error;
    EXPECT_EQ(rs->GetLabelValue("N_2_33"), 5);
    EXPECT_EQ(rs->GetLabelValue("N_2_34"), 20) << "a parameter the chart leaves out keeps its default";
    EXPECT_EQ(rs->GetLines()->size(), 3u);
}

}  // namespace
