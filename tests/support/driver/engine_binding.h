#pragma once

#include <string>

#include "telvane/telvane.h"

namespace driver {

// The engine library loaded by file name, with each ordinal bound by
// dlsym("telvane_ord_N"); a missing ordinal stays null.
class EngineBinding {
  public:
    explicit EngineBinding(const std::string& library);
    ~EngineBinding();
    EngineBinding(const EngineBinding&) = delete;
    EngineBinding& operator=(const EngineBinding&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    const std::string& error() const { return m_error; }
    void* Ordinal(int number) const {
        return number >= 1 && number <= 93 ? m_ordinals[number] : nullptr;
    }
    int bound_count() const;

    // Typed access: Call<decltype(&telvane_ord_N)>(N, args...); -3000 when unbound.
    template <typename Fn, typename... Args>
    auto Call(int number, Args... args) const {
        auto fn = reinterpret_cast<Fn>(Ordinal(number));
        using Result = decltype(fn(args...));
        if (!fn) {
            if constexpr (std::is_pointer_v<Result>)
                return static_cast<Result>(nullptr);
            else
                return static_cast<Result>(-3000);
        }
        return fn(args...);
    }

  private:
    void* m_handle = nullptr;
    void* m_ordinals[94] = {};
    std::string m_error;
};

}  // namespace driver

#define ENGINE_CALL(binding, n, ...) \
    (binding).Call<decltype(&telvane_ord_##n)>(n __VA_OPT__(, ) __VA_ARGS__)
