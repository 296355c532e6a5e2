#pragma once
// The Prometheus text format, as /metrics answers it: families with their help
// and type, samples labelled with the station they belong to (D62).

#include <string>

namespace kalvo {

class MetricsText {
public:
    explicit MetricsText(std::string station) : station_(std::move(station)) {}

    void Family(const char* name, const char* type, const char* help)
    {
        text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    // labels: further `key="value"` pairs, values already escaped (LabelValue).
    void Sample(const char* name, const std::string& value, const std::string& labels = {})
    {
        text_ += std::string(name) + "{station=\"" + LabelValue(station_) + "\"" + (labels.empty() ? "" : ",") +
                 labels + "} " + value + "\n";
    }
    const std::string& Text() const { return text_; }
    // The station the samples that follow belong to.
    void SetStation(std::string station) { station_ = std::move(station); }

    // A label's value with backslash, quote and line feed escaped.
    static std::string LabelValue(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            if (c == '\\' || c == '"')
                out += '\\';
            out += c;
        }
        return out;
    }

private:
    std::string station_;
    std::string text_;
};

} // namespace kalvo
