#pragma once

#include <services/ServiceInterfaces.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qor {

// What the application exports to the inference service: each streamed piece goes to the
// handler registered under its request id. The lock is held only to read or change the map,
// never while a handler runs; a piece for an id without a handler is dropped.
class TokenRouter final : public QorInferenceClientInterface {
public:
    using Handler = std::function<void(const std::string& piece)>;

    // Replaces a handler already registered under the id.
    void add(const std::string& id, Handler handler);
    void remove(const std::string& id);
    std::size_t count() const;

    void token(std::string id, std::string piece) override;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Handler>> handlers_;
};

} // namespace qor
