#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

#include <optional>
#include <vector>

namespace nocta {

// The paths the HTTP front knows, with the methods each takes, matched segment by segment:
// "/api/v1/lines/{}/cameras/{}" takes any one segment where "{}" stands.
template <typename Action>
class HttpRoutes {
public:
    struct Route {
        QByteArrayList methods;  // GET implies HEAD
        QByteArray pattern;
        Action action;
    };
    struct Match {
        const Route* route = nullptr;  // none: no such path
        QStringList parameters;        // what stood for each "{}" (the server decoded the path)
        bool methodAllowed = false;
        QByteArray allow;  // the methods the path takes, for 405's Allow
    };

    void add(QByteArrayList methods, QByteArray pattern, Action action) {
        if (methods.contains("GET") && !methods.contains("HEAD")) {
            methods << "HEAD";
        }
        routes_.push_back({std::move(methods), std::move(pattern), std::move(action)});
    }

    Match match(const QByteArray& method, const QByteArray& path) const {
        Match out;
        QByteArrayList allowed;
        const QByteArrayList segments = path.split('/');
        for (const Route& r : routes_) {
            QStringList parameters;
            if (!matches(r.pattern.split('/'), segments, parameters)) {
                continue;
            }
            for (const QByteArray& m : r.methods) {
                if (!allowed.contains(m)) {
                    allowed << m;
                }
            }
            if (r.methods.contains(method)) {
                out.route = &r;
                out.parameters = parameters;
                out.methodAllowed = true;
            } else if (out.route == nullptr) {
                out.route = &r;
                out.parameters = parameters;
            }
        }
        out.allow = allowed.join(", ");
        return out;
    }

    const std::vector<Route>& routes() const { return routes_; }

private:
    static bool matches(const QByteArrayList& pattern, const QByteArrayList& path,
                        QStringList& parameters) {
        if (pattern.size() != path.size()) {
            return false;
        }
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == "{}") {
                if (path[i].isEmpty()) {
                    return false;
                }
                parameters << QString::fromUtf8(path[i]);
            } else if (pattern[i] != path[i]) {
                return false;
            }
        }
        return true;
    }

    std::vector<Route> routes_;
};

}  // namespace nocta
