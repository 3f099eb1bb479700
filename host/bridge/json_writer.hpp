#pragma once
// Compact JSON text written through a rapidjson writer: for answers whose
// shape is not one of the records in json_out.hpp.
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace velkaro {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

template <class Fn>
std::string write_json(Fn&& fn) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    fn(w);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace velkaro
