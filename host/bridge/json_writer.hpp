#pragma once
// Compact JSON text written through a rapidjson writer: for answers whose
// shape is not one of the records in json_out.hpp.
#include <string>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace velkaro {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

namespace json_detail {

inline void text(JsonWriter& w, std::string_view s) { w.String(s.data(), static_cast<unsigned>(s.size())); }
inline void key(JsonWriter& w, std::string_view k) { w.Key(k.data(), static_cast<unsigned>(k.size())); }

}  // namespace json_detail

template <class Fn>
std::string write_json(Fn&& fn) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    fn(w);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace velkaro
