#include <app/core/json_parse.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace core {

namespace {

// nlohmann's own tree builder (what Json::parse uses), with the nesting
// counted at every opened object and array. The parser asks this object
// for each event by name, so the builder is wrapped rather than derived.
template <class Json>
class BoundedBuilder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  BoundedBuilder(Json& root, bool allowExceptions) : dom_(root, allowExceptions) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return dom_.number_float(v, s); }
  bool string(string_t& v) { return dom_.string(v); }
  bool binary(binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return deeper() && dom_.start_object(n); }
  bool key(string_t& k) { return dom_.key(k); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return deeper() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
    return dom_.parse_error(position, token, e);
  }

  bool tooDeep() const { return tooDeep_; }

 private:
  // False (the parser stops at once) when one more level is too many.
  bool deeper() {
    if (++depth_ <= kJsonDepthLimit) return true;
    tooDeep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

JsonTooDeep::JsonTooDeep()
    : std::runtime_error("the JSON text nests deeper than " + std::to_string(kJsonDepthLimit) + " levels") {}

template <class Json>
Json parseJson(std::string_view text) {
  Json result;
  BoundedBuilder<Json> builder(result, /*allowExceptions=*/true);
  // A text that is not JSON throws inside; a refusal of ours only stops.
  if (!Json::sax_parse(text, &builder)) {
    if (builder.tooDeep()) throw JsonTooDeep();
    throw std::runtime_error("the JSON text could not be read");
  }
  return result;
}

template <class Json>
Json parseJsonOrDiscarded(std::string_view text) {
  Json result;
  BoundedBuilder<Json> builder(result, /*allowExceptions=*/false);
  if (!Json::sax_parse(text, &builder)) return Json(Json::value_t::discarded);
  return result;
}

template nlohmann::json parseJson<nlohmann::json>(std::string_view);
template nlohmann::ordered_json parseJson<nlohmann::ordered_json>(std::string_view);
template nlohmann::json parseJsonOrDiscarded<nlohmann::json>(std::string_view);
template nlohmann::ordered_json parseJsonOrDiscarded<nlohmann::ordered_json>(std::string_view);

}  // namespace core
