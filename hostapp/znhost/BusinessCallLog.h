#pragma once
// The business calls the host has run, newest last, for scripts that check what was asked of the
// server. Only the latest calls are kept, so that a long session does not grow without end.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class TBusinessCallLog {
public:
    struct TCall {
        uint64_t number{0}; // counts every call since start, from 1
        std::string method;
        std::string paramXml;
        int status{0};
    };
    static constexpr size_t kKept = 256;

    void Add(std::string method, std::string paramXml, int status) {
        m_calls.push_back(TCall{++m_total, std::move(method), std::move(paramXml), status});
        if (m_calls.size() > kKept) m_calls.pop_front();
    }
    const std::deque<TCall>& Calls() const { return m_calls; }
    uint64_t Total() const { return m_total; }

private:
    std::deque<TCall> m_calls;
    uint64_t m_total{0};
};
