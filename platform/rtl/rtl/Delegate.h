#pragma once
// Comparable delegates for events: bound to an object and one of its member functions, or to a
// free function, or to a callable (equal only to its own copies). Assignable, clearable, testable.
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <class Sig> class TDelegate;

template <class R, class... A> class TDelegate<R(A...)> {
public:
    TDelegate() = default;
    TDelegate(std::nullptr_t) {}

    // Bound to `obj` and its member function `fn`.
    template <class C, class M>
    requires std::is_member_function_pointer_v<M> TDelegate(C* obj, M fn) {
        static_assert(sizeof(M) <= sizeof(m_method), "member pointer too large");
        m_obj = const_cast<void*>(static_cast<const void*>(obj));
        m_kind = Kind::Method;
        std::memcpy(m_method, &fn, sizeof(M));
        m_invoke = [](const TDelegate& d, A... args) -> R {
            M f;
            std::memcpy(&f, d.m_method, sizeof(M));
            return (static_cast<C*>(d.m_obj)->*f)(std::forward<A>(args)...);
        };
    }

    // Bound to a free function.
    TDelegate(R (*fn)(A...)) {
        if (!fn) return;
        m_kind = Kind::Function;
        std::memcpy(m_method, &fn, sizeof(fn));
        m_invoke = [](const TDelegate& d, A... args) -> R {
            R (*f)(A...);
            std::memcpy(&f, d.m_method, sizeof(f));
            return f(std::forward<A>(args)...);
        };
    }

    // Bound to any callable (a lambda); equal only to copies of this delegate.
    template <class F>
    requires(std::is_invocable_r_v<R, F&, A...> && !std::is_convertible_v<F, R (*)(A...)> &&
             !std::is_same_v<std::decay_t<F>, TDelegate>) static TDelegate FromCallable(F f) {
        TDelegate d;
        d.m_kind = Kind::Callable;
        d.m_callable = std::make_shared<std::function<R(A...)>>(std::move(f));
        d.m_invoke = [](const TDelegate& self, A... args) -> R {
            return (*self.m_callable)(std::forward<A>(args)...);
        };
        return d;
    }

    bool IsAssigned() const { return m_invoke != nullptr; }
    explicit operator bool() const { return IsAssigned(); }
    void Clear() { *this = TDelegate(); }
    // The object the delegate is bound to (null for free functions and callables).
    void* Object() const { return m_obj; }

    // Calling an unassigned delegate throws std::bad_function_call.
    R operator()(A... args) const {
        if (!m_invoke) throw std::bad_function_call();
        return m_invoke(*this, std::forward<A>(args)...);
    }

    // Equal when both are unassigned, bound to the same object and member function, to the same
    // free function, or copies of one callable. The invoker is not compared: each shared library
    // may hold its own copy of it for the same binding.
    friend bool operator==(const TDelegate& a, const TDelegate& b) {
        if (a.m_kind != b.m_kind) return false;
        switch (a.m_kind) {
        case Kind::None:
            return true;
        case Kind::Callable:
            return a.m_callable == b.m_callable;
        default:
            return a.m_obj == b.m_obj && std::memcmp(a.m_method, b.m_method, sizeof(a.m_method)) == 0;
        }
    }

private:
    enum class Kind : unsigned char { None, Method, Function, Callable };
    using Invoker = R (*)(const TDelegate&, A...);
    Kind m_kind{Kind::None};
    void* m_obj{nullptr};
    alignas(void*) unsigned char m_method[2 * sizeof(void*)]{};
    std::shared_ptr<std::function<R(A...)>> m_callable;
    Invoker m_invoke{nullptr};
};

class TObject;
using TNotifyEvent = TDelegate<void(TObject* Sender)>;
