// CTechnique: the calculation service. Chart panes register their bars (SetData) and queue
// calculations (Calc) from the user-interface thread; one worker thread runs them in call
// order and reports through the callbacks, on the worker thread. The result set handed to the
// result callback is destroyed when the callback returns: the receiver copies what it keeps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formula/runtime/DataProvider.h"

class CPZIndicator;
class CResultSet;
class CarriedCalculations;
class CompiledIndicators;

using CalcResultCallback = std::function<void(int dataId, const CResultSet* result)>;
using CalcErrorCallback = std::function<void(int dataId, const std::string& error)>;
using CalcOwner = std::weak_ptr<void>;
using CalcParams = std::map<std::string, float>;

class WorkItemBase {
public:
    virtual ~WorkItemBase() = default;
    virtual void Run(void* threadValue) = 0;
    virtual void Cancel() = 0;
};

// A first-in first-out queue served by its own worker threads.
class CWorkQueue {
public:
    CWorkQueue() = default;
    virtual ~CWorkQueue();
    CWorkQueue(const CWorkQueue&) = delete;
    CWorkQueue& operator=(const CWorkQueue&) = delete;

    bool Start(unsigned count, void** values);
    bool Push(std::shared_ptr<WorkItemBase> item);
    // Cancels and drops every waiting item; a running one is not touched.
    void Clear();
    // Waits until the queue is empty, stops the workers after their current item and joins
    // them. `seconds` bounds nothing: the queue drains fully, as the service expects.
    void Shutdown(int seconds);
    size_t GetCount();
    std::shared_ptr<WorkItemBase> PopFront();

private:
    void ThreadProc(void* value);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<std::shared_ptr<WorkItemBase>> m_items;
    bool m_stop = false;
};

class CWorkTask : public WorkItemBase {
public:
    CWorkTask();
    ~CWorkTask() override;

    void Run(void* threadValue) override;
    void Cancel() override;
    void ReportError(const std::string& text);
    void ReportResult(const CResultSet* result);
    void SetResultCallback(CalcResultCallback callback);
    void SetIndicator(const CPZIndicator* indicator);
    void SetParams(const CalcParams* params);

private:
    friend class CTechnique;
    int32_t m_dataId = -1;
    int32_t m_runFlag = 0;
    // CalcFrom: the first changed bar and the service's kept calculations; -1 for Calc.
    int32_t m_firstChanged = -1;
    std::shared_ptr<CarriedCalculations> m_carried;
    // Calc: the service's compiled indicators, kept between calculations.
    std::shared_ptr<CompiledIndicators> m_compiled;
    CalcParams m_params;
    std::unique_ptr<CPZIndicator> m_indicator;
    CalcResultCallback m_onResult;
    CalcErrorCallback m_onError;
    CalcOwner m_owner;
    std::mutex m_callbackMutex;  // Cancel runs on the user-interface thread
};

class CTechnique {
public:
    static CTechnique* GetInstance();
    static void ReleaseInstance();
    virtual ~CTechnique();

    int SetData(const std::string& name, const CHistorySet* history, const CDynamicSet* dynamic,
                const CFinanceSet* finance, const DataKey& key, int16_t refPeriod, int16_t period,
                void* tag, int32_t dataStart, int32_t dataEnd);
    void ReleaseData(int dataId);
    void Calc(int dataId, const CPZIndicator* indicator, CalcOwner owner, int runFlag,
              const CalcParams* params, CalcResultCallback onResult, CalcErrorCallback onError);
    // Calc for a live tick. The worker keeps, for each owner, its last CalcFrom calculation
    // ready to go on (CarriedCalculation.h): when the indicator, parameters, run flag and data
    // id are those of the owner's last CalcFrom, `firstChanged` lies within its last bars and
    // the bars before those are the ones it calculated (compared, since the request may run on
    // bars bound after it), only the last bars are computed again. Otherwise, and always for
    // the first CalcFrom of an owner, it calculates in full. Results equal Calc's for the same
    // bars.
    // The owner's kept calculation is dropped once the owner has expired.
    void CalcFrom(int dataId, const CPZIndicator* indicator, CalcOwner owner, int runFlag,
                  const CalcParams* params, int firstChanged, CalcResultCallback onResult,
                  CalcErrorCallback onError);
    // Cancels every queued calculation; the running one finishes and still reports.
    void Stop();

private:
    CTechnique();
    std::shared_ptr<CWorkTask> MakeTask(int dataId, const CPZIndicator* indicator, CalcOwner owner, int runFlag,
                                        const CalcParams* params, CalcResultCallback onResult,
                                        CalcErrorCallback onError);
    std::unique_ptr<CWorkQueue> m_queue;
    std::shared_ptr<CarriedCalculations> m_carried;
    std::shared_ptr<CompiledIndicators> m_compiled;
};
