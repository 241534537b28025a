/*
 * Checks in which order a CDataNew calls its listeners and when it is really deleted, and what a
 * CDataNewComplexWant answers. Each Listener writes its name and the event into one shared log, so
 * the order across listeners can be compared as a list.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formula/runtime/DataNew.h"

namespace {

struct Listener : IDataListenerNew {
    explicit Listener(std::string n, std::vector<std::string>* log) : name(std::move(n)), log(log) {}
    void OnDataChanged(CDataNew*) override { log->push_back("changed:" + name); }
    void OnDataDestroyed(CDataNew*) override { log->push_back("destroyed:" + name); }
    std::string name;
    std::vector<std::string>* log;
};

TEST(DataNew, ListenersHearChangesNewestFirstAndDestruction) {
    std::vector<std::string> log;
    Listener a("a", &log), b("b", &log);
    auto* data = new CDataNew();
    data->AddListener(&a);
    data->AddListener(&a);  // already listed: told again, not added twice
    data->AddListener(&b);
    data->AddListener(nullptr);
    // Adding a listener a second time already writes to the log, so it is emptied to leave only
    // what NotifyListeners adds.
    log.clear();
    data->NotifyListeners();
    EXPECT_EQ(log, (std::vector<std::string>{"changed:b", "changed:a"}));
    // False is the answer for a listener that was on the list: b gets no destroyed entry below.
    EXPECT_FALSE(data->RemoveListener(&b));
    log.clear();
    data->AddRef();
    data->DetachAndDelete();  // still referenced: stays alive
    EXPECT_TRUE(log.empty());
    // This drops the last reference and deletes data, so the pointer is dead from here on.
    data->ReleaseRef();
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed:a"}));
}

TEST(DataNew, WantCountAndProviderIdentity) {
    CDataNewComplexWant want;
    want.Hook2(7);
    EXPECT_EQ(want.Query1(), 7);
    EXPECT_EQ(want.InvokeProvider(), 0);
    EXPECT_TRUE(want.RemoveListener(nullptr));
}

}  // namespace
