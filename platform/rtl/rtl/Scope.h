#pragma once
// Scopes that undo what they started on every way out, exceptions included: an update of a list,
// a tree or columns begun and ended, a variable's value restored.
#include <exception>
#include <tuple>
#include <utility>

// Begins an update of each target (anything with BeginUpdate and EndUpdate), in the order given,
// and ends them in the same order when the scope ends. Ending an update raises change events; the
// first exception of theirs reaches the caller, unless another one is already on its way out,
// which then wins. Every update ends either way.
template <class... T> class TUpdateScope {
public:
    explicit TUpdateScope(T&... targets) : m_targets(targets...), m_exceptions(std::uncaught_exceptions()) {
        std::apply([](auto&... t) { (t.BeginUpdate(), ...); }, m_targets);
    }
    ~TUpdateScope() noexcept(false) {
        std::exception_ptr error;
        std::apply(
            [&error](auto&... t) {
                (
                    [&] {
                        try {
                            t.EndUpdate();
                        } catch (...) {
                            if (!error) error = std::current_exception();
                        }
                    }(),
                    ...);
            },
            m_targets);
        if (error && std::uncaught_exceptions() == m_exceptions) std::rethrow_exception(error);
    }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    std::tuple<T&...> m_targets;
    int m_exceptions;
};

// Gives `variable` a value for the scope and puts the one it had back when the scope ends.
template <class T> class TValueRollback {
public:
    explicit TValueRollback(T& variable) : m_variable(variable), m_saved(variable) {}
    TValueRollback(T& variable, T value) : m_variable(variable), m_saved(std::move(variable)) {
        m_variable = std::move(value);
    }
    ~TValueRollback() { m_variable = std::move(m_saved); }
    TValueRollback(const TValueRollback&) = delete;
    TValueRollback& operator=(const TValueRollback&) = delete;

private:
    T& m_variable;
    T m_saved;
};

// Sets a re-entry flag for a scope and puts its previous state back.
class TFlagGuard : public TValueRollback<bool> {
public:
    explicit TFlagGuard(bool& flag) : TValueRollback<bool>(flag, true) {}
};
