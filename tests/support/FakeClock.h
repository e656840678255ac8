#pragma once

#include "platform/Clock.h"

#include <atomic>

// A clock that tests set and advance by hand. Installs itself for its lifetime.
class FakeClock : public Clock {
public:
    explicit FakeClock(qint64 start = 1'000'000'000);
    ~FakeClock() override;

    // A ticking clock moves one second on every reading: code that reads the time twice where
    // it means one moment sees two.
    qint64 nowSeconds() const override { return m_ticking.load() ? m_now.fetch_add(1) : m_now.load(); }
    void set(qint64 seconds) { m_now.store(seconds); }
    void advance(qint64 seconds) { m_now.fetch_add(seconds); }
    void setTicking(bool ticking) { m_ticking.store(ticking); }

private:
    mutable std::atomic<qint64> m_now;
    std::atomic<bool> m_ticking{false};
};
