#pragma once
// Errors are values: every host operation answers its result or one
// already-localized error text. Nothing throws across a seam or the bridge.
#include <expected>
#include <string>
#include <utility>

namespace velkaro {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

inline constexpr const char* kProductName = "Velkaro";
inline constexpr const char* kAppIdentifier = "com.velkaro.app";
inline constexpr const char* kStateFileName = "velkaro.json";

}  // namespace velkaro
