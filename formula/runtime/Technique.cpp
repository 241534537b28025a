/*
 * Runs formula calculations on a worker thread and returns the outcome through callbacks. Calc and
 * CalcFrom pack their arguments into a task and push it on the queue; the worker compiles the
 * indicator where needed, calculates into a fresh result set and reports it. Calc's tasks reuse
 * compiled indicators, while CalcFrom's tasks reuse a whole kept calculation and tell it the first
 * changed position. Owners are held weakly throughout, so a task or cache entry does not keep its
 * owner alive, and work for a vanished owner is dropped.
 */
#include "formula/runtime/Technique.h"

#include <algorithm>

#include "formula/lang/Indicator.h"
#include "formula/runtime/AccessCore.h"
#include "formula/runtime/CarriedCalculation.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/ResultSet.h"
#include "formula/runtime/RuntimeTexts.h"
#include "platform/win/Thread.h"

// The calculations CalcFrom keeps, one per owner. Only the worker thread touches them.
class CarriedCalculations {
public:
    // The owner's calculation of this indicator, made afresh when it had none or another one.
    CarriedCalculation& For(const CalcOwner& owner, const CPZIndicator& indicator) {
        // Drops the calculations of vanished owners. The map orders keys by control block, not by
        // object address, so expired keys keep their place and a new owner at a reused address is
        // not mistaken for an old one.
        std::erase_if(m_kept, [](const auto& entry) { return entry.first.expired(); });
        std::unique_ptr<CarriedCalculation>& kept = m_kept[owner];
        // There is one slot per owner, so an owner that alternates between two indicators gets a
        // fresh calculation each time and loses the carried state.
        if (!kept || !kept->Matches(indicator)) kept = std::make_unique<CarriedCalculation>(indicator);
        return *kept;
    }

private:
    std::map<CalcOwner, std::unique_ptr<CarriedCalculation>, std::owner_less<CalcOwner>> m_kept;
};

// Calc's compiled indicators, kept for each owner: a task's copy of an indicator comes without
// its compiled form, and compiling it again on every tick was a tenth of the time at rest. Only the
// worker thread touches them.
class CompiledIndicators {
public:
    // The owner's compiled copy of the indicator (by name and formula text), made when missing.
    CPZIndicator& For(const CalcOwner& owner, const CPZIndicator& indicator) {
        std::erase_if(m_kept, [](const auto& entry) { return entry.first.expired(); });
        auto& kept = m_kept[owner];
        std::string key = indicator.GetName();
        // The zero byte separates name and formula: without it, name "AB" with formula "C" and
        // name "A" with formula "BC" would share a key. Edited formula text gives a new key and so
        // a new compilation.
        key.push_back('\0');
        key += indicator.GetFormula();
        auto found = kept.find(key);
        if (found != kept.end()) return *found->second;
        // An owner goes through a few indicators at a time; one that went through many starts over.
        if (kept.size() >= kKeptPerOwner) kept.clear();
        // Only copies the indicator; compiling happens when Run calls EnsureCompileUnit on this
        // kept copy, and later tasks then find it done.
        auto compiled = std::make_unique<CPZIndicator>();
        compiled->CopyFrom(indicator);
        return *(kept[key] = std::move(compiled));
    }

private:
    // With eight indicators kept, a ninth empties the owner's map and is then stored alone.
    static constexpr size_t kKeptPerOwner = 8;
    std::map<CalcOwner, std::map<std::string, std::unique_ptr<CPZIndicator>>, std::owner_less<CalcOwner>> m_kept;
};

// ---- CWorkQueue ----

CWorkQueue::~CWorkQueue() {
    Shutdown(0);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
}

// Each worker hands its own entry of values to every item it runs, or null when there is no array.
// New threads wait on m_mutex until this method returns.
bool CWorkQueue::Start(unsigned count, void** values) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    for (unsigned i = 0; i < count; ++i) {
        void* value = values ? values[i] : nullptr;
        m_workers.push_back(win::StartThread([this, value] { ThreadProc(value); }));
    }
    return true;
}

bool CWorkQueue::Push(std::shared_ptr<WorkItemBase> item) {
    if (!item) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    m_wake.notify_one();
    return true;
}

// Cancels each waiting item before dropping it, since others may still hold a pointer to it. An
// item already running has left the queue and is not affected. The notification lets a waiting
// Shutdown go on.
void CWorkQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_items.empty()) {
        m_items.front()->Cancel();
        m_items.pop_front();
    }
    m_drained.notify_all();
}

size_t CWorkQueue::GetCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.size();
}

std::shared_ptr<WorkItemBase> CWorkQueue::PopFront() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_items.empty()) return nullptr;
    auto item = std::move(m_items.front());
    m_items.pop_front();
    m_drained.notify_all();
    return item;
}

// Lets the workers empty the queue, then stops and joins them, so queued work is finished unless
// Clear came first. The argument is ignored. It must not be called from a worker, which would then
// join itself.
void CWorkQueue::Shutdown(int) {
    std::vector<std::thread> workers;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With no workers nobody would empty the queue, and the wait would never end.
        if (!m_workers.empty())
            m_drained.wait(lock, [this] { return m_items.empty(); });
        m_stop = true;
        // Taking the threads out under the lock makes a second call find none. They are joined
        // after unlocking, because a worker needs m_mutex to see m_stop.
        workers.swap(m_workers);
    }
    m_wake.notify_all();
    for (std::thread& t : workers)
        if (t.joinable()) t.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
}

void CWorkQueue::ThreadProc(void* value) {
    for (;;) {
        std::shared_ptr<WorkItemBase> item;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_items.empty(); });
            // Stop wins over waiting items; what was pushed after the queue drained is thrown away
            // by Shutdown.
            if (m_stop) return;
            item = std::move(m_items.front());
            m_items.pop_front();
            m_drained.notify_all();
        }
        // Runs without the lock, so other threads can push or clear during a long calculation.
        item->Run(value);
    }
}

// ---- CWorkTask ----

CWorkTask::CWorkTask() : m_indicator(new CPZIndicator()) {}
CWorkTask::~CWorkTask() = default;

// A report that has already copied its callback still makes the call, so a callback can arrive
// shortly after Cancel returns.
void CWorkTask::Cancel() {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_onResult = nullptr;
    m_onError = nullptr;
}

void CWorkTask::ReportError(const std::string& text) {
    // The owner stays alive for as long as its callback runs.
    std::shared_ptr<void> owner = m_owner.lock();
    if (!owner) return;
    CalcErrorCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        // Copied under the lock and called outside it, so a callback may call Stop or Calc without
        // a deadlock.
        callback = m_onError;
    }
    if (callback) callback(m_dataId, text);
}

// The result belongs to Run and is destroyed once the callback returns; a receiver that wants to
// keep it has to take it with CopyTo during the call.
void CWorkTask::ReportResult(const CResultSet* result) {
    std::shared_ptr<void> owner = m_owner.lock();
    if (!owner) return;
    CalcResultCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = m_onResult;
    }
    if (callback) callback(m_dataId, result);
}

void CWorkTask::SetResultCallback(CalcResultCallback callback) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_onResult = std::move(callback);
}

void CWorkTask::SetIndicator(const CPZIndicator* indicator) {
    if (indicator) m_indicator->CopyFrom(*indicator);
}

void CWorkTask::SetParams(const CalcParams* params) {
    if (params) m_params = *params;
}

void CWorkTask::Run(void*) {
    // Saves the calculation when the owner is gone. The report methods check again, because the
    // owner can vanish while the calculation runs.
    if (m_owner.expired()) return;
    // Null when the caller passed no indicator, see MakeTask.
    if (!m_indicator) {
        ReportError(kMsgFormulaUnknown);
        return;
    }
    // A kept calculation runs its own compiled copy; Calc runs the owner's kept one.
    CPZIndicator* compiled = nullptr;
    // Stays null for CalcFrom's tasks, so the compile check below is skipped for them. A task with
    // neither cache compiles its own copy.
    if (!m_carried) compiled = m_compiled ? &m_compiled->For(m_owner, *m_indicator) : m_indicator.get();
    CompileUnit* unit = compiled ? compiled->EnsureCompileUnit() : nullptr;
    if (compiled && !unit) {
        ReportError(compiled->GetCompileError());
        return;
    }
    CalcParams params;
    // Parameters from the caller win; an empty set falls back to the values held by the indicator
    // being run.
    if (!m_params.empty())
        params = m_params;
    else
        (compiled ? compiled : m_indicator.get())->GetParamValues(params);
    std::unique_ptr<CResultSet> result(new (std::nothrow) CResultSet());
    if (!result) {
        ReportError(kMsgOutputEmpty);
        return;
    }
    if (m_carried) {
        CarriedCalculation& carried = m_carried->For(m_owner, *m_indicator);
        if (!carried.Recalculate(m_dataId, &params, m_runFlag, m_firstChanged, result.get())) {
            ReportError(carried.GetError());
            return;
        }
    } else {
        AccessCore core;
        if (!core.Calculate(m_dataId, unit, &params, m_runFlag, result.get())) {
            ReportError(core.GetError());
            return;
        }
    }
    // Read from the task's own copy: the kept compiled one is matched by name and formula only, so
    // its flag may be older.
    result->SetMainChart(m_indicator->GetMainChart());
    ReportResult(result.get());
}

// ---- CTechnique ----

namespace {
std::mutex g_instanceMutex;
CTechnique* g_instance = nullptr;
}  // namespace

CTechnique::CTechnique()
    : m_queue(new CWorkQueue()),
      m_carried(std::make_shared<CarriedCalculations>()),
      m_compiled(std::make_shared<CompiledIndicators>()) {
    // The count has to stay 1: the two caches have no lock, and a second worker would race on
    // them. One worker also means tasks run in the order they were pushed.
    m_queue->Start(1, nullptr);
}

CTechnique::~CTechnique() {
    if (m_queue) m_queue->Shutdown(3);
}

CTechnique* CTechnique::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new CTechnique();
    return g_instance;
}

// Detaches the pointer under the lock but deletes outside it. The destructor waits for the worker,
// and a callback there that calls GetInstance needs this mutex, so deleting under it could
// deadlock. Pointers obtained earlier dangle afterwards.
void CTechnique::ReleaseInstance() {
    CTechnique* instance;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = g_instance;
        g_instance = nullptr;
    }
    delete instance;
}

int CTechnique::SetData(const std::string& name, const CHistorySet* history,
                        const CDynamicSet* dynamic, const CFinanceSet* finance, const DataKey& key,
                        int16_t refPeriod, int16_t period, void* tag, int32_t dataStart,
                        int32_t dataEnd) {
    return BindDataProvider(name, history, dynamic, finance, key, refPeriod, period, tag,
                            dataStart, dataEnd);
}

void CTechnique::ReleaseData(int dataId) { ReleaseDataProvider(dataId); }

std::shared_ptr<CWorkTask> CTechnique::MakeTask(int dataId, const CPZIndicator* indicator, CalcOwner owner,
                                                int runFlag, const CalcParams* params, CalcResultCallback onResult,
                                                CalcErrorCallback onError) {
    auto task = std::make_shared<CWorkTask>();
    task->m_owner = std::move(owner);
    task->m_dataId = dataId;
    // A missing indicator is not refused here; the empty pointer makes Run report it through the
    // error callback, so the caller hears of it like any other failure.
    if (indicator)
        task->m_indicator->CopyFrom(*indicator);
    else
        task->m_indicator.reset();
    task->m_runFlag = runFlag;
    if (params) task->m_params = *params;
    task->m_onResult = std::move(onResult);
    task->m_onError = std::move(onError);
    return task;
}

// Returns at once; the callbacks run later on the worker thread.
void CTechnique::Calc(int dataId, const CPZIndicator* indicator, CalcOwner owner, int runFlag,
                      const CalcParams* params, CalcResultCallback onResult,
                      CalcErrorCallback onError) {
    auto task = MakeTask(dataId, indicator, std::move(owner), runFlag, params, std::move(onResult), std::move(onError));
    task->m_compiled = m_compiled;
    if (m_queue) m_queue->Push(task);
}

void CTechnique::CalcFrom(int dataId, const CPZIndicator* indicator, CalcOwner owner, int runFlag,
                          const CalcParams* params, int firstChanged, CalcResultCallback onResult,
                          CalcErrorCallback onError) {
    auto task = MakeTask(dataId, indicator, std::move(owner), runFlag, params, std::move(onResult), std::move(onError));
    // A negative position counts as 0, so -1 becomes 0 while 12 stays 12.
    task->m_firstChanged = std::max(firstChanged, 0);
    // This pointer is what makes Run take the carried branch. It has to be set before the push, as
    // the worker may start the task immediately.
    task->m_carried = m_carried;
    if (m_queue) m_queue->Push(task);
}

// Drops only the waiting tasks, without any callback; the one being calculated runs on and still
// reports.
void CTechnique::Stop() {
    if (m_queue) m_queue->Clear();
}
