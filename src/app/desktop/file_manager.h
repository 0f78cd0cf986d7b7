#pragma once

#include "app/tk_root.h"
#include "bus_connection.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace vorlo {

// "/home/ana/talks" of "/home/ana/talks/talk_part000.mp4".
std::string folder_of(const std::string& path);

// Shows files in the desktop's file manager (org.freedesktop.FileManager1),
// or opens their folder as a click on it would where no file manager
// answers. UI thread only.
class FileManager {
public:
    explicit FileManager(const TkRoot& root) : root_(root) {}
    ~FileManager();

    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // Asked without waiting.
    void show_items(const std::vector<std::string>& paths);

private:
    // A ShowItems on its way, and what falls back on it.
    struct Asked {
        FileManager* owner;
        sd_bus_slot* slot = nullptr;
        std::vector<std::string> paths;
    };

    static int on_shown(sd_bus_message* answer, void* data, sd_bus_error*);
    void open_folder(const std::vector<std::string>& paths);
    void forget(Asked* asked);

    const TkRoot& root_;
    // The connection outlives the calls on it.
    std::unique_ptr<BusConnection> bus_;
    std::list<Asked> asked_;  // their answers' data: a list keeps each in place
};

}  // namespace vorlo
