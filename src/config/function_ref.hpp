#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace tolmex {

template <typename Signature>
class FunctionRef;

// A callable passed down without being copied or making a template of the callee: the
// callable's address and one plain function, so that the callee is compiled once for all its
// callers (the DOS code has one 64 KiB segment). The callable must outlive the call, as a
// lambda written in the call's arguments does.
template <typename Result, typename... Args>
class FunctionRef<Result(Args...)> {
public:
    template <typename Callable>
        requires(!std::same_as<std::remove_cvref_t<Callable>, FunctionRef>)
    FunctionRef(Callable&& callable)  // NOLINT(google-explicit-constructor): a lambda is passed as it is
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* c, Args... args) -> Result {
              return (*static_cast<std::remove_reference_t<Callable>*>(c))(std::forward<Args>(args)...);
          }) {}
    Result operator()(Args... args) const { return call_(callable_, std::forward<Args>(args)...); }

private:
    void* callable_;
    Result (*call_)(void*, Args...);
};

}  // namespace tolmex
