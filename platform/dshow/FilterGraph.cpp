/*
 * Keeps a list of filters, each held with one reference, and moves them between states in an order
 * worked out from their connections. DownstreamFirst walks the pins afresh at each state change;
 * Pause and Run follow its order, Stop follows it reversed. On leaving the stopped state the
 * rendering filters are counted and the number is handed to m_events, which also receives what the
 * filters send through Notify. m_filters and m_state are used without a lock, so the calls that
 * change the graph must come one at a time.
 */
#include "platform/dshow/FilterGraph.h"

#include <algorithm>
#include <set>

#include "platform/dshow/ErrorCodes.h"

namespace {

// Calls f(pin, direction) for every pin of the filter.
template <class F>
void ForEachPin(IBaseFilter* filter, F f) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) return;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    // Next gives each pin with a reference, which is dropped after f returns; an f that wants to
    // keep the pin must add its own. Any result but S_OK ends the walk, whether the pins ran out
    // or the enumeration failed.
    while (pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir))) f(pin, dir);
        pin->Release();
    }
    pins->Release();
}

// The filter that owns the pin connected to pin, or null (no reference kept).
IBaseFilter* ConnectedFilter(IPin* pin) {
    IPin* other = nullptr;
    if (FAILED(pin->ConnectedTo(&other)) || other == nullptr) return nullptr;
    PIN_INFO info{};
    IBaseFilter* filter = nullptr;
    if (SUCCEEDED(other->QueryPinInfo(&info))) {
        // QueryPinInfo adds a reference to pFilter, which is given back at once. The pointer
        // returned therefore serves only for comparison with filters the graph itself holds.
        filter = info.pFilter;
        if (filter != nullptr) filter->Release();
    }
    other->Release();
    return filter;
}

}  // namespace

CFilterGraph::~CFilterGraph() {
    Stop();
    // Every pin is disconnected before the first filter is released, so no pin still points at a
    // peer whose filter may already be gone.
    for (Member& member : m_filters) {
        ForEachPin(member.filter, [](IPin* pin, PIN_DIRECTION) { pin->Disconnect(); });
    }
    for (Member& member : m_filters) {
        member.filter->JoinFilterGraph(nullptr, nullptr);
        member.filter->Release();
    }
}

STDMETHODIMP CFilterGraph::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // The class has two IUnknown bases; IUnknown is answered through IFilterGraph so that it gives
    // the same pointer each time, as COM identity requires.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
        *ppv = static_cast<IFilterGraph*>(this);
    } else if (riid == IID_IMediaEventSink) {
        *ppv = static_cast<IMediaEventSink*>(this);
    } else if (riid == IID_IMediaEvent) {
        *ppv = static_cast<IMediaEvent*>(&m_events);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

STDMETHODIMP CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
    if (pFilter == nullptr) return E_POINTER;
    std::wstring name = pName != nullptr ? pName : L"";
    // An empty name is treated like a null one. The number goes up with each try, so if a caller
    // already used "Filter 1", the first unnamed filter becomes "Filter 2".
    if (name.empty()) {
        do {
            name = L"Filter " + std::to_wstring(m_nextName++);
        } while (std::any_of(m_filters.begin(), m_filters.end(),
                             [&](const Member& m) { return m.name == name; }));
    }
    for (const Member& member : m_filters) {
        if (member.filter == pFilter) return VFW_E_DUPLICATE_NAME;
        if (member.name == name) return VFW_E_DUPLICATE_NAME;
    }
    // Joining comes before the reference and the list entry, so a filter that refuses leaves
    // nothing to undo.
    const HRESULT hr = pFilter->JoinFilterGraph(this, name.c_str());
    if (FAILED(hr)) return hr;
    pFilter->AddRef();
    m_filters.push_back({pFilter, std::move(name)});
    return S_OK;
}

STDMETHODIMP CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
    auto it = std::find_if(m_filters.begin(), m_filters.end(),
                           [&](const Member& m) { return m.filter == pFilter; });
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    // Each side of a connection is told separately. The peer is fetched and disconnected first,
    // because this pin can no longer name it after its own Disconnect.
    ForEachPin(pFilter, [](IPin* pin, PIN_DIRECTION) {
        IPin* other = nullptr;
        if (SUCCEEDED(pin->ConnectedTo(&other)) && other != nullptr) {
            other->Disconnect();
            other->Release();
        }
        pin->Disconnect();
    });
    pFilter->JoinFilterGraph(nullptr, nullptr);
    m_filters.erase(it);
    // The graph's reference goes last: it may be the one keeping the filter alive, and the filter
    // is still called just above.
    pFilter->Release();
    return S_OK;
}

STDMETHODIMP CFilterGraph::EnumFilters(IEnumFilters** /*ppEnum*/) { return E_NOTIMPL; }

STDMETHODIMP CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
    if (pName == nullptr || ppFilter == nullptr) return E_POINTER;
    for (const Member& member : m_filters) {
        if (member.name == pName) {
            *ppFilter = member.filter;
            // The caller gets its own reference and must release it.
            member.filter->AddRef();
            return S_OK;
        }
    }
    *ppFilter = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
    if (ppinOut == nullptr || ppinIn == nullptr) return E_POINTER;
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION dir;
    if (FAILED(ppinOut->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) {
        return VFW_E_INVALID_DIRECTION;
    }
    return ppinOut->Connect(ppinIn, pmt);
}

STDMETHODIMP CFilterGraph::Reconnect(IPin* /*ppin*/) { return E_NOTIMPL; }

STDMETHODIMP CFilterGraph::Disconnect(IPin* ppin) {
    if (ppin == nullptr) return E_POINTER;
    return ppin->Disconnect();
}

STDMETHODIMP CFilterGraph::SetDefaultSyncSource() { return S_OK; }

STDMETHODIMP CFilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    return m_events.Notify(EventCode, EventParam1, EventParam2);
}

// Repeats passes over the members until all are placed. With Source added before Analyser and
// feeding it, the first pass skips Source, since Analyser is not yet placed, and places Analyser;
// the second places Source, giving Analyser, Source.
std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst() const {
    std::vector<IBaseFilter*> ordered;
    std::set<IBaseFilter*> placed;
    // A filter is placed once every filter its outputs feed is placed; a cycle (which a
    // connection should never make) falls back to the order of addition.
    while (ordered.size() < m_filters.size()) {
        bool progress = false;
        for (const Member& member : m_filters) {
            if (placed.count(member.filter) != 0) continue;
            bool ready = true;
            ForEachPin(member.filter, [&](IPin* pin, PIN_DIRECTION dir) {
                if (dir != PINDIR_OUTPUT) return;
                IBaseFilter* downstream = ConnectedFilter(pin);
                // A connection to the filter itself or to one outside this graph does not hold the
                // filter back; such a peer would never be placed and would block the order.
                if (downstream != nullptr && downstream != member.filter &&
                    placed.count(downstream) == 0 &&
                    std::any_of(m_filters.begin(), m_filters.end(),
                                [&](const Member& m) { return m.filter == downstream; })) {
                    ready = false;
                }
            });
            if (ready) {
                ordered.push_back(member.filter);
                placed.insert(member.filter);
                progress = true;
            }
        }
        // A pass that places nothing would repeat forever, so the remaining filters are appended
        // as they stand in the list.
        if (!progress) {
            for (const Member& member : m_filters) {
                if (placed.insert(member.filter).second) ordered.push_back(member.filter);
            }
        }
    }
    return ordered;
}

// A renderer here is a filter with a connected input and no connected output. A source feeding a
// splitter that feeds two such filters gives 2; a filter with no connections counts for nothing.
int CFilterGraph::CountRenderers(const std::vector<Member>& filters) {
    int renderers = 0;
    for (const Member& member : filters) {
        bool connectedInput = false;
        bool connectedOutput = false;
        ForEachPin(member.filter, [&](IPin* pin, PIN_DIRECTION dir) {
            IPin* other = nullptr;
            if (SUCCEEDED(pin->ConnectedTo(&other)) && other != nullptr) {
                (dir == PINDIR_INPUT ? connectedInput : connectedOutput) = true;
                other->Release();
            }
        });
        if (connectedInput && !connectedOutput) ++renderers;
    }
    return renderers;
}

void CFilterGraph::ResetCompletion() { m_events.StartStream(CountRenderers(m_filters)); }

HRESULT CFilterGraph::Pause() {
    // The new stream starts before any filter pauses, since events that arrive before StartStream
    // are dropped. Pausing a running graph keeps the completions counted so far.
    if (m_state == State_Stopped) ResetCompletion();
    for (IBaseFilter* filter : DownstreamFirst()) {
        const HRESULT hr = filter->Pause();
        if (FAILED(hr)) {
            // Stop also reaches the filters that had not paused yet; its own result is dropped in
            // favour of the error that caused it.
            Stop();
            return hr;
        }
    }
    m_state = State_Paused;
    return S_OK;
}

HRESULT CFilterGraph::Run() {
    // A stopped graph passes through paused, so the filters see Pause before Run and completion is
    // reset once.
    if (m_state == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    for (IBaseFilter* filter : DownstreamFirst()) {
        // Without a clock, stream time 0 is the moment of running.
        const HRESULT hr = filter->Run(0);
        if (FAILED(hr)) {
            Stop();
            return hr;
        }
    }
    m_state = State_Running;
    return S_OK;
}

HRESULT CFilterGraph::Stop() {
    // Events are cut off first, so what filters send while stopping does not count as the stream's
    // end.
    m_events.StopStream();
    std::vector<IBaseFilter*> order = DownstreamFirst();
    std::reverse(order.begin(), order.end());
    HRESULT result = S_OK;
    for (IBaseFilter* filter : order) {
        const HRESULT hr = filter->Stop();
        // A failure does not break off the loop: the remaining filters are still stopped, and the
        // first error is the one returned.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    m_state = State_Stopped;
    return result;
}

FILTER_STATE CFilterGraph::GetState() const { return m_state; }

HRESULT CFilterGraph::WaitForCompletion(DWORD msTimeout, HRESULT* pStatus, LONG* pEventCode) {
    return m_events.WaitForRenderers(msTimeout, pStatus, pEventCode);
}
