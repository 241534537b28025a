/*
 * Drives the calculation service from outside: a test queues Calc requests, a separate thread
 * works through them in order, and the callbacks report back on that thread. Recorder collects
 * what arrives and lets the test wait for it, while Gate holds the thread inside a callback so
 * that later requests are sure to be still waiting. Recorders and gates are locals of a test,
 * destroyed before TearDown runs, so a test must see its last callback before it returns. The
 * final test exercises the work queue on its own with several workers.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "FormulaHarness.h"
#include "formula/runtime/RuntimeTexts.h"
#include "formula/runtime/Technique.h"
#include "tests/support/WaitLimit.h"

namespace {

using namespace std::chrono_literals;

// Records what the callbacks report, in order, from the calculation thread.
struct Recorder {
    // Guards events and kept, which the calculation thread fills while the test waits.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;  // "result:<label N>" or "error:<text>"
    // Owned here and deleted by the destructor. Errors add no entry, so an index matches the one
    // in events only while no error has come before it.
    std::vector<CResultSet*> kept;

    CalcResultCallback OnResult(const std::string& tag) {
        // The tag is captured by value because the caller's string is gone by the time the
        // callback runs; the recorder is captured by pointer and must outlive it.
        return [this, tag](int, const CResultSet* rs) {
            auto* copy = new CResultSet();
            rs->CopyTo(copy);  // the pane's way: copy what it keeps
            // The event and its result go in under one lock, so a test woken by the count also
            // finds the result.
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("result:" + tag);
            kept.push_back(copy);
            changed.notify_all();
        };
    }
    CalcErrorCallback OnError(const std::string& tag) {
        return [this, tag](int, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("error:" + tag + ":" + text);
            changed.notify_all();
        };
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked before sleeping, so events that came earlier count too. It
        // gives false once the time limit passes.
        return changed.wait_for(lock, dravik_test::WaitLimit(), [&] { return events.size() >= count; });
    }
    ~Recorder() {
        for (CResultSet* rs : kept) delete rs;
    }
};

// Holds the calculation thread inside a callback until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    // Neither flag is ever set back: a gate serves one hold, and once open it lets later callbacks
    // straight through.
    bool entered = false, open = false;
    CalcResultCallback Hold() {
        return [this](int, const CResultSet*) {
            std::unique_lock<std::mutex> lock(mutex);
            // Set before the wait, which gives up the mutex while it sleeps; otherwise WaitEntered
            // and Open could never get in.
            entered = true;
            cv.notify_all();
            cv.wait(lock, [this] { return open; });
        };
    }
    // There is no time limit here, so the held calculation has to succeed: an error goes to the
    // other callback and the gate is never entered.
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return entered; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
};

class TechniqueTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
        m_set = MakeSet({10, 12, 11, 13, 12, 14});
        m_service = CTechnique::GetInstance();
        m_id = m_service->SetData("MA", &m_set, nullptr, nullptr, Key(), 0, 0, nullptr, 0, 6);
        m_ma.SetNameAndFormula("MA", "INPUT:N(3,1,10);X:MA(C,N);");
    }
    void TearDown() override {
        // The data goes first, while the service that holds it still exists. Releasing the
        // instance then gives the next test a fresh one.
        m_service->ReleaseData(m_id);
        CTechnique::ReleaseInstance();
    }
    static DataKey Key() {
        DataKey k;
        k.code = "TECH";
        return k;
    }
    CKLineSet m_set;
    CTechnique* m_service = nullptr;
    int32_t m_id = -1;
    CPZIndicator m_ma;
    // A stand-alone token for the pane that asked. It lives as long as the fixture, so callbacks
    // made for it are delivered.
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
};

TEST_F(TechniqueTest, CalculationsReportInCallOrderWithTheirOwnParameters) {
    Recorder rec;
    // Each request must keep its own N although all three are queued at once on the same
    // indicator. N=2 starts with (10+12)/2 = 11 at bar 1, N=4 with 46/4 = 11.5 at bar 3, and the
    // bars before that are empty.
    CalcParams two{{"N", 2}}, four{{"N", 4}};
    m_service->Calc(m_id, &m_ma, m_owner, 1, &two, rec.OnResult("2"), rec.OnError("2"));
    m_service->Calc(m_id, &m_ma, m_owner, 1, &four, rec.OnResult("4"), rec.OnError("4"));
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, rec.OnResult("default"), rec.OnError("d"));
    ASSERT_TRUE(rec.WaitFor(3));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"result:2", "result:4", "result:default"}));
    EXPECT_TRUE(SeriesEq((*rec.kept[0]->GetLines())[0]->GetSeries(), {E, 11, 11.5f, 12, 12.5f, 13}));
    EXPECT_TRUE(SeriesEq((*rec.kept[1]->GetLines())[0]->GetSeries(), {E, E, E, 11.5f, 12, 12.5f}));
    // Without parameter values the indicator's defaults apply.
    EXPECT_EQ(rec.kept[2]->GetLabelValue("N"), 3);
    EXPECT_TRUE(SeriesEq((*rec.kept[2]->GetLines())[0]->GetSeries(), {E, E, 11, 12, 12, 13}));
}

TEST_F(TechniqueTest, StopCancelsWaitingTasksButNotTheRunningOne) {
    Recorder rec;
    Gate gate;
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, gate.Hold(), rec.OnError("0"));
    // Only after this is the first task sure to be running, so that Stop finds exactly the next
    // two waiting.
    gate.WaitEntered();
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, rec.OnResult("1"), rec.OnError("1"));
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, rec.OnResult("2"), rec.OnError("2"));
    m_service->Stop();
    gate.Open();
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, rec.OnResult("after"), rec.OnError("a"));
    // Tasks run in call order, so once the last one has reported, tasks 1 and 2 would have
    // reported before it had they not been cancelled.
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"result:after"}));
}

TEST_F(TechniqueTest, ExpiredOwnerGetsNoCallback) {
    Recorder rec;
    Gate gate;
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, gate.Hold(), rec.OnError("0"));
    gate.WaitEntered();
    auto pane = std::make_shared<int>(1);
    m_service->Calc(m_id, &m_ma, pane, 1, nullptr, rec.OnResult("gone"), rec.OnError("gone"));
    // The last reference goes while the task is still queued behind the gate, so the owner is gone
    // for certain when its turn comes.
    pane.reset();
    gate.Open();
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, rec.OnResult("alive"), rec.OnError("a"));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"result:alive"}));
}

TEST_F(TechniqueTest, AKeptCompiledFormulaGivesWayToAnEditedOne) {
    // The compiled form is kept between calculations: an edited formula under the same name,
    // another owner's indicator and a return to the first text must each calculate their own.
    Recorder rec;
    CPZIndicator edited;
    // The name and the parameter match m_ma and only the text differs. A compiled form looked up
    // by name alone would give the averages again instead of 20, 24, 22.
    edited.SetNameAndFormula("MA", "INPUT:N(3,1,10);X:C*2;");
    auto other = std::make_shared<int>(1);
    CalcParams two{{"N", 2}};
    m_service->Calc(m_id, &m_ma, m_owner, 1, &two, rec.OnResult("ma"), rec.OnError("ma"));
    m_service->Calc(m_id, &edited, m_owner, 1, &two, rec.OnResult("edited"), rec.OnError("edited"));
    m_service->Calc(m_id, &edited, other, 1, &two, rec.OnResult("other"), rec.OnError("other"));
    m_service->Calc(m_id, &m_ma, m_owner, 1, &two, rec.OnResult("again"), rec.OnError("again"));
    ASSERT_TRUE(rec.WaitFor(4));
    ASSERT_EQ(rec.events, (std::vector<std::string>{"result:ma", "result:edited", "result:other", "result:again"}));
    const std::vector<float> ma{E, 11, 11.5f, 12, 12.5f, 13}, doubled{20, 24, 22, 26, 24, 28};
    EXPECT_TRUE(SeriesEq((*rec.kept[0]->GetLines())[0]->GetSeries(), ma));
    EXPECT_TRUE(SeriesEq((*rec.kept[1]->GetLines())[0]->GetSeries(), doubled));
    EXPECT_TRUE(SeriesEq((*rec.kept[2]->GetLines())[0]->GetSeries(), doubled));
    EXPECT_TRUE(SeriesEq((*rec.kept[3]->GetLines())[0]->GetSeries(), ma));
}

TEST_F(TechniqueTest, BrokenFormulaAndMissingIndicatorReportOneErrorEach) {
    Recorder rec;
    CPZIndicator broken;
    broken.SetNameAndFormula("BAD", "X:MA(C,;");
    m_service->Calc(m_id, &broken, m_owner, 1, nullptr, rec.OnResult("bad"), rec.OnError("bad"));
    m_service->Calc(m_id, nullptr, m_owner, 1, nullptr, rec.OnResult("none"), rec.OnError("none"));
    // A good request at the end marks the point where both failures must have reported, and the
    // exact count of 3 rules out a second error from either.
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, rec.OnResult("sync"), rec.OnError("sync"));
    ASSERT_TRUE(rec.WaitFor(3));
    ASSERT_EQ(rec.events.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(rec.events[0].rfind("error:bad:", 0), 0u) << rec.events[0];
    EXPECT_GT(rec.events[0].size(), std::string("error:bad:").size()) << "carries the compile error";
    EXPECT_EQ(rec.events[1], std::string("error:none:") + kMsgFormulaUnknown);
    EXPECT_EQ(rec.events[2], "result:sync");
}

TEST_F(TechniqueTest, ReleaseDrainsTheQueueAndANewInstanceWorks) {
    Recorder rec;
    for (int i = 0; i < 5; ++i)
        m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, rec.OnResult(std::to_string(i)), nullptr);
    CTechnique::ReleaseInstance();
    // Read without the lock, since the calculation thread has ended by now.
    EXPECT_EQ(rec.events.size(), 5u) << "queued calculations finish before the thread ends";
    m_service = CTechnique::GetInstance();
    // The id from the old instance still works: the bound data outlives the service object.
    m_service->Calc(m_id, &m_ma, m_owner, 1, nullptr, rec.OnResult("fresh"), nullptr);
    ASSERT_TRUE(rec.WaitFor(6));
    EXPECT_EQ(rec.events.back(), "result:fresh");
}

// Counts its runs and tells a waiter.
struct CountedItem : WorkItemBase {
    // Shared by all items of one queue; the items hold only a pointer to it.
    struct Tally {
        std::mutex mutex;
        std::condition_variable changed;
        int runs = 0;
    };
    explicit CountedItem(Tally* t) : tally(t) {}
    void Run(void*) override {
        // The count changes under the lock the test waits with, so a wake-up cannot slip in
        // between its check and its sleep.
        std::lock_guard<std::mutex> lock(tally->mutex);
        ++tally->runs;
        tally->changed.notify_all();
    }
    void Cancel() override {}
    Tally* tally;
};

// Pushes that come while the workers sleep, while one is being woken and while they run are all
// served, by one worker or several: a lost wake-up leaves an item waiting for ever.
TEST(WorkQueueTest, ServesEveryItemPushedWhileItsWorkersSleepWakeOrRun) {
    for (unsigned workers : {1u, 3u}) {
        // Declared before the queue and so destroyed after it, also when FAIL leaves the test
        // early; an item can therefore still reach its tally.
        CountedItem::Tally tally;
        CWorkQueue queue;
        queue.Start(workers, nullptr);
        int pushed = 0;
        for (int round = 0; round < 200; ++round) {
            // A burst from several threads at once, then a wait until all of it ran, so that the
            // next burst finds the workers asleep or on their way there.
            std::vector<std::thread> producers;
            for (int p = 0; p < 3; ++p)
                producers.emplace_back([&queue, &tally, round] {
                    // Each producer pushes one to four items depending on the round: round 5 gives
                    // 2 each and 6 in all. The 200 rounds add up to 1500 items for each worker
                    // count.
                    for (int i = 0; i <= round % 4; ++i) queue.Push(std::make_shared<CountedItem>(&tally));
                });
            for (std::thread& t : producers) t.join();
            pushed += 3 * (round % 4 + 1);
            std::unique_lock<std::mutex> lock(tally.mutex);
            if (!tally.changed.wait_for(lock, dravik_test::WaitLimit(), [&] { return tally.runs == pushed; })) {
                // A worker inside Run needs this mutex, so it is let go before the queue is
                // cleared.
                lock.unlock();
                queue.Clear();  // a queue that lost a wake-up would keep its end waiting for ever
                FAIL() << workers << " workers, round " << round << ": " << tally.runs << " of " << pushed << " ran";
            }
        }
        queue.Shutdown(0);
        // Checked again after the shutdown, when an item that ran twice would show as one run too
        // many.
        EXPECT_EQ(tally.runs, pushed);
    }
}

}  // namespace
