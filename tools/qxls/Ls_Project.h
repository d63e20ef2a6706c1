// The project a language server works on: its files as the editor has them, the builder's and the
// compiler's errors placed in them, and where each resource is defined and each name is used.
#pragma once
#include "Build_Sources.h"
#include "runner/Runner_Data.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qx {

struct LsDiagnostic {
    uint32_t offset = 0, end = 0; // bytes of the file the message is about
    std::string message;
};

// A place in a file of the project: its absolute path and a byte offset.
struct LsPlace {
    std::string path;
    uint32_t offset = 0, end = 0;
};

struct LsResource {
    std::string name, kind; // kind as the project's list names it: "sprites", "scripts", ...
    int32_t index = 0;
    LsPlace place;    // the name's value in game.json
    std::string file; // a script's code file (absolute), or empty
};

class LsProject {
public:
    // root: a folder holding game.json, or a lone .qxs file.
    explicit LsProject(std::string root);

    const std::string &Root() const { return root_; }
    bool Lone() const { return lone_; }
    // The editor's text of a file replaces the file's own until it is closed.
    void SetDocument(const std::string &path, std::string text, int64_t version);
    // The editor's version of an open file, or -1.
    int64_t Version(const std::string &path) const;
    void CloseDocument(const std::string &path);
    // The text of a file as the editor has it, else as it is on disk (empty when unreadable).
    std::string Text(const std::string &path) const;
    bool Contains(const std::string &path) const;

    // Reads and checks the project again when a file changed since the last time.
    void Refresh();
    bool Dirty() const { return dirty_; }
    // True from a refresh until its diagnostics are marked as published.
    bool Unpublished() const { return unpublished_; }
    void MarkPublished() { unpublished_ = false; }

    // The errors of each file (absolute path), as of the last refresh; every file that had
    // errors before and has none now is listed with an empty list.
    const std::map<std::string, std::vector<LsDiagnostic>> &Diagnostics() const { return diagnostics_; }
    const std::vector<LsResource> &Resources() const { return resources_; }
    const LsResource *FindResource(const std::string &name) const;
    // Every place where a name stands in the project's code, and as a value in game.json.
    std::vector<LsPlace> Uses(const std::string &name) const;

    std::string Absolute(const std::string &relative) const;

private:
    void Load();
    void IndexGameJson(const std::string &text, bool uses);
    void IndexCode(const ProjectSources &sources);

    std::string root_, dir_;
    bool lone_ = false, dirty_ = true, unpublished_ = false;
    std::map<std::string, int64_t> versions_;
    std::map<std::string, std::string> documents_;
    std::map<std::string, std::vector<LsDiagnostic>> diagnostics_;
    std::vector<LsResource> resources_;
    std::map<std::string, size_t> resource_index_;
    std::map<std::string, std::vector<LsPlace>> uses_;
};

} // namespace qx
