#pragma once
// The state file: where it lives and how it is read and written. Nothing is
// cached: every reader sees the file as it is at that moment.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/core/result.hpp"
#include "host/state/records.hpp"
#include "host/system/files.hpp"

namespace velkaro {

// The largest state file read. A save writes the largest request the bridge
// takes (64 MiB) in the file's indented layout, some 10 % longer; twice that
// leaves room for a file edited by hand and still bounds the memory a
// reader can be made to take.
inline constexpr std::size_t kMaxStateFileBytes = 128u << 20;

// What a first start stores: no entries, the two built-in groups named in the
// current language, the default settings.
AppStateData default_state();

class StateStore {
public:
    // Answers the per-user application data folder of this application, or
    // the error text of its resolution.
    using FolderResolver = std::function<Result<std::string>()>;
    // Makes the state a first start stores when there is no state file.
    using FirstState = std::function<AppStateData()>;

    explicit StateStore(FolderResolver resolve_folder, FirstState first_state = default_state)
        : resolve_folder_(std::move(resolve_folder)), first_state_(std::move(first_state)) {}

    Result<std::string> state_file_path() const;
    // A file of the library's own beside the state file (the usage file).
    Result<std::string> beside_state_file(std::string_view name) const;
    Result<AppStateData> load_state() const;
    // The state a text of the state file holds, checked as load_state checks
    // the file. Error: the localized text.
    Result<AppStateData> parse_text(const std::string& text) const;
    // The file's text as every reader takes it: a regular file of at most
    // kMaxStateFileBytes. Error: the system's words (the caller's key wraps
    // them); a missing file is an error here.
    Result<std::string> read_text(const std::string& path) const;
    // icon_texts: see StateArgument.
    Status save_state(const AppStateData& state, std::span<const std::string_view> icon_texts = {}) const;
    Status save_state(const StateArgument& state) const;
    // The same save with each piece of the file's text also handed to tap,
    // and before_rename asked just before the new file takes the name.
    Status save_state(const StateArgument& state, const BeforeRename& before_rename, const ByteSink& tap) const;
    // The same save where there is no state file: fails, leaving the file
    // alone, when one appeared meanwhile (a save of another host).
    Status save_new_state(const StateArgument& state) const;
    Result<ShortcutRecord> find_shortcut(std::string_view id) const;
    // At start-up: removes the temporaries that saves of ended processes
    // left beside the state file. Answers how many.
    Result<std::size_t> remove_stale_temporaries() const;

private:
    FolderResolver resolve_folder_;
    FirstState first_state_;
};

}  // namespace velkaro
