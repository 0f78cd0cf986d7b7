#pragma once

#include "bus_connection.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace vorlo {

// "/home/ana/talks" of "/home/ana/talks/talk_part000.mp4".
std::string folder_of(const std::string& path);

// Shows files in the desktop's file manager (org.freedesktop.FileManager1),
// or opens their folder as a click on it would where no file manager takes
// the request. UI thread only.
class FileManager {
public:
    FileManager() = default;
    ~FileManager();

    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The first of `paths` in each folder, as one window of a file manager
    // shows them. Asked without waiting.
    void show_items(const std::vector<std::string>& paths);

private:
    // A ShowItems on its way, and the folder opened if it fails.
    struct Asked {
        FileManager* owner;
        sd_bus_slot* slot = nullptr;
        std::string folder;
    };

    static int on_shown(sd_bus_message* answer, void* data, sd_bus_error*);
    void forget(Asked* asked);

    // The connection outlives the calls on it.
    std::unique_ptr<BusConnection> bus_;
    std::list<Asked> asked_;  // their answers' data: a list keeps each in place
};

}  // namespace vorlo
