#include "platform/linkpath.h"

#include <climits>
#include <deque>

#include <sys/stat.h>
#include <unistd.h>

namespace rq::linkpath {
namespace {

// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int MaxLinks = 40;

struct Step
{
    std::string name;
    bool afterLink; // a link was followed earlier in the text this name belongs to
};

} // namespace

Place components(std::string_view path)
{
    Place out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

Node nodeOnDisk(const std::string &path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return {Node::Folder, {}};
    if (!S_ISLNK(st.st_mode))
        return {Node::Other, {}};
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n <= 0 || size_t(n) >= text.size())
        return {Node::Link, "/"};
    text.resize(size_t(n));
    return {Node::Link, text};
}

bool staysInside(const Place &folder, std::string_view target, const Lookup &lookup)
{
    if (target.empty() || target.front() == '/')
        return false;
    Place here = folder;
    // Names at the end of `here` that are no real folder yet.
    bool unsettled = false;
    int followed = 0;
    std::deque<Step> pending;
    for (std::string &name : components(target))
        pending.push_back({std::move(name), false});

    while (!pending.empty()) {
        const Step step = std::move(pending.front());
        pending.pop_front();
        if (step.name == "..") {
            if (here.empty() || unsettled || step.afterLink)
                return false;
            here.pop_back();
            continue;
        }
        here.push_back(step.name);
        if (unsettled)
            continue;
        const Node node = lookup(here);
        switch (node.kind) {
        case Node::Folder:
            break;
        case Node::Link: {
            if (++followed > MaxLinks || node.target.empty() || node.target.front() == '/')
                return false;
            // The link's text is read in the link's own folder, and what followed the link
            // in the texts around it now depends on that link staying as it is.
            here.pop_back();
            for (Step &rest : pending)
                rest.afterLink = true;
            Place inner = components(node.target);
            for (auto it = inner.rbegin(); it != inner.rend(); ++it)
                pending.push_front({std::move(*it), false});
            break;
        }
        case Node::Missing:
        case Node::Other:
            unsettled = true;
            break;
        }
    }
    return true;
}

} // namespace rq::linkpath
