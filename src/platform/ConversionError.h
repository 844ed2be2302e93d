#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Outside text or JSON that does not convert: a record form, a date text, an amount text.
// The message names where the bad value sits ("u_Filtr.TFiltrList.Fields[1].IsNot") and why.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string& reason)
        : std::runtime_error(reason)
        , m_reason(reason)
        , m_what(reason)
    {
    }

    const char* what() const noexcept override { return m_what.c_str(); }
    const std::string& reason() const { return m_reason; }
    const std::string& path() const { return m_path; }

    // Readers add the place of the value while the error travels outwards.
    ConversionError& within(const std::string& segment)
    {
        if (m_path.empty())
            m_path = segment;
        else
            m_path = segment + (m_path.front() == '[' ? "" : ".") + m_path;
        m_what = m_path + ": " + m_reason;
        return *this;
    }

private:
    std::string m_reason;
    std::string m_path;
    std::string m_what;
};

} // namespace platform
