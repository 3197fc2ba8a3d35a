#pragma once
// A control registry of the test's own: XDG_CONFIG_HOME points at a fresh
// folder while the object lives, so nothing touches the user's registry.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

class TScopedRegistry {
public:
    TScopedRegistry()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/qel-registry-XXXXXX";
        if (mkdtemp(tmpl.data())) home_ = tmpl;
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    }
    ~TScopedRegistry()
    {
        if (old_) setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        if (!home_.empty()) std::filesystem::remove_all(home_, ec);
    }
    TScopedRegistry(const TScopedRegistry&) = delete;
    TScopedRegistry& operator=(const TScopedRegistry&) = delete;

    const std::string& Home() const { return home_; }

private:
    std::optional<std::string> old_;
    std::string home_;
};
