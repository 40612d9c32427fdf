/*
 * Carries the calls of the inference and page services over a connection, in both directions. On
 * the receiving side a handler picks the method by the call's selector, checks the arguments
 * against a declared shape, and runs most of the work as a counted task whose answer goes out
 * once. On the sending side the proxies pack their arguments in the order those shapes expect and
 * unpack the reply into one message. A shape and the proxy that fills it must therefore change
 * together. Failures reach the caller through its reply callback; one-way calls have none, so
 * theirs are logged or dropped.
 */
#include "services/ServiceInterfaces.h"

#include <syslog.h>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>

#include "services/TaskThreads.h"
#include "services/Utf8.h"

namespace qor {
namespace {

using Method = void (QorInferenceInterface::*)(Blob, BlobReply);
using MessageMethod = void (QorInferenceInterface::*)(Message, BlobReply);

// Gives an argument type a bit of its own, so that one number can name several allowed types and
// fits can test them with a single "and".
constexpr unsigned accepts(ArgType type) { return 1u << static_cast<unsigned>(type); }
constexpr unsigned kBlob = accepts(ArgType::blob);
constexpr unsigned kText = accepts(ArgType::text);
constexpr unsigned kFiles = accepts(ArgType::files);
constexpr unsigned kRaw = accepts(ArgType::bytes);
// Bytes may come inside the frame or as a sealed file, depending on their size; sharedBytesOf
// turns both into the same type.
constexpr unsigned kPdf = accepts(ArgType::bytes) | accepts(ArgType::sealedBytes);

// A one-way caller waits for nothing and cannot be told, so the reason goes to the system log
// instead.
void refuse(const IncomingCall& call, const std::string& why) {
    if (call.responder.expectsReply()) {
        call.responder.refuse(why);
        return;
    }
    syslog(LOG_WARNING, "service connection: ignored a one-way call: %s", why.c_str());
}

// Whether a call fits its declared shape; refuses it when it does not.
bool fits(const IncomingCall& call, std::initializer_list<unsigned> shape, bool withReply) {
    // Built only for a refusal: a call that fits costs no text.
    auto name = [&] { return "\"" + validUtf8(call.selector) + "\""; };
    // Checked in both directions: a caller waiting on a one-way method would never get its answer,
    // and a method that answers needs somewhere to send it.
    if (call.responder.expectsReply() != withReply) {
        refuse(call, withReply ? name() + " needs a reply" : name() + " takes no reply");
        return false;
    }
    if (call.args.size() != shape.size()) {
        refuse(call, name() + " takes " + std::to_string(shape.size()) + " arguments, not " +
                         std::to_string(call.args.size()));
        return false;
    }
    // The index moves on as the argument is read, so the messages below count from 1: a fault in
    // args[1] is reported as argument 2.
    std::size_t index = 0;
    for (const unsigned allowed : shape) {
        const Arg& arg = call.args[index++];
        if ((accepts(arg.type) & allowed) == 0) {
            refuse(call, "argument " + std::to_string(index) + " of " + name() + " has the wrong type");
            return false;
        }
        // Only text arguments are checked for UTF-8. A blob passes as it is, and making sense of
        // its content is left to the method that receives it.
        if (arg.type == ArgType::text && !isUtf8(arg.bytes)) {
            refuse(call, "argument " + std::to_string(index) + " of " + name() + " is not UTF-8 text");
            return false;
        }
    }
    return true;
}

// A message's arguments: its blob, then its bytes when it has them.
bool fitsMessage(const IncomingCall& call) {
    // The number of arguments picks the shape. Any count other than two is held against the
    // one-blob shape, so a call with three is refused with "takes 1 arguments, not 3".
    if (call.args.size() == 2) return fits(call, {kBlob, kRaw}, true);
    return fits(call, {kBlob}, true);
}

// Needs one or two arguments, with the blob first, which fitsMessage or replyValue has checked.
// The bytes are moved out, so the arguments must not be read again afterwards.
Message messageOf(std::vector<Arg>& args) {
    Message message{std::move(args[0].bytes)};
    if (args.size() == 2) message.bytes = std::move(args[1].bytes);
    return message;
}

std::vector<Arg> argsOf(Blob blob) {
    std::vector<Arg> args;
    args.push_back(Arg::blob(std::move(blob)));
    return args;
}

// The counterpart of messageOf. Absent bytes add no argument, since the receiver tells from the
// count whether there are any; present but empty bytes still add one.
std::vector<Arg> argsOf(Message message) {
    std::vector<Arg> args = argsOf(std::move(message.blob));
    if (message.bytes) args.push_back(Arg::rawBytes(std::move(*message.bytes)));
    return args;
}

// The service's answer to one call: the first answer goes out, later ones are ignored, and one
// dropped unanswered refuses the call, so the caller never waits for nothing.
template <class Value>
struct ReplyOnce {
    explicit ReplyOnce(Responder responder) : responder(std::move(responder)) {}
    // Runs when the last copy of the reply callback is gone, which may be long after the method
    // returned if it kept the callback for later.
    ~ReplyOnce() {
        if (!answered.exchange(true)) responder.refuse("the service ended the call without a reply");
    }
    void answer(Result<Value> result) {
        // The exchange sets the mark and reads its old value in one step, so of two threads
        // answering at once just one gets past this line.
        if (answered.exchange(true)) return;
        if (!result) return responder.refuse(result.error().message);
        responder.reply(argsOf(std::move(result.value())));
    }

    Responder responder;
    std::atomic<bool> answered{false};
};

// Shared between the task and the callbacks made from it, so the refusal in the destructor waits
// until neither can answer any more.
template <class Value>
using ReplyState = std::shared_ptr<ReplyOnce<Value>>;

void unknownCall(const IncomingCall& call) { refuse(call, "unknown call \"" + validUtf8(call.selector) + "\""); }

// Runs one connection's calls as tasks, at most kMaxCallsAtOnce at a time. Copies share the count.
class CallTasks {
public:
    explicit CallTasks(ServiceInterfaces::TaskRunner run) : run_(std::move(run)) {}

    // Runs the task that `make` builds, or refuses the call while the connection has too many
    // running; the task is built only once it has its place, so a refused call is answered once.
    template <class Make>
    void start(const IncomingCall& call, Make&& make) const {
        // fetch_add gives the count before this call. With a limit of 4, the fourth call sees 3
        // and runs; the fifth sees 4, takes its own count back and is refused.
        if (running_->fetch_add(1) >= ServiceInterfaces::kMaxCallsAtOnce) {
            running_->fetch_sub(1);
            return refuse(call, ServiceInterfaces::kBusy);
        }
        // The place is captured first, so it is given back even if building the task throws. It is
        // held by a shared pointer because the runner may copy the function: the copies share one
        // place, and the count drops once.
        run_([place = std::make_shared<Place>(running_), task = make()]() mutable { task(); });
    }

private:
    // Held while a task exists; a task the runner drops unrun gives its place back too.
    struct Place {
        explicit Place(std::shared_ptr<std::atomic<std::size_t>> running) : running(std::move(running)) {}
        ~Place() { running->fetch_sub(1); }
        std::shared_ptr<std::atomic<std::size_t>> running;
    };

    ServiceInterfaces::TaskRunner run_;
    // Behind a pointer, so that copies of the handler that holds this object go on counting
    // together.
    std::shared_ptr<std::atomic<std::size_t>> running_ = std::make_shared<std::atomic<std::size_t>>(0);
};

// Runs a call's work, handing it the one reply callback; a handler that throws fails its call
// instead of the service.
template <class Value, class Work>
void answerGuarded(const ReplyState<Value>& once, Work& work) {
    try {
        // The callback holds its own reference to the reply, so a method may store it and answer
        // after it has returned. If the method answers and then throws, the answers in the
        // handlers below come second and are ignored.
        work([once](Result<Value> result) { once->answer(std::move(result)); });
    } catch (const std::exception& error) {
        once->answer(ConnectionError::invalid(std::string("the service failed: ") + error.what()));
    } catch (...) {
        once->answer(ConnectionError::invalid("the service failed"));
    }
}

// Runs one call's work as a task.
template <class Value = Blob>
void runCall(const CallTasks& tasks, const IncomingCall& call,
             std::type_identity_t<std::function<void(std::function<void(Result<Value>)>)>> work) {
    // Capturing by reference is fine here, as start calls this function before it returns or not
    // at all. The reply object is made only inside it; made earlier, its destructor would answer a
    // call that start has already refused.
    tasks.start(call, [&] {
        return [once = std::make_shared<ReplyOnce<Value>>(call.responder), work = std::move(work)]() mutable {
            answerGuarded(once, work);
        };
    });
}

void dispatchInference(const std::shared_ptr<QorInferenceInterface>& exported, const CallTasks& tasks,
                       IncomingCall& call) {
    namespace selector = ServiceInterfaces::selector;
    // Compared as views, whose lengths differ for all but the one that matches.
    const std::string_view name = call.selector;
    // Serves the methods that take a single blob. The task holds a reference to the exported
    // object, so that object outlives the work even if the connection's handler is gone by then.
    auto blobCall = [&](Method method) {
        if (!fits(call, {kBlob}, true)) return;
        runCall(tasks, call, [exported, method, blob = std::move(call.args[0].bytes)](BlobReply reply) mutable {
            (exported.get()->*method)(std::move(blob), std::move(reply));
        });
    };
    // The same for methods whose request may bring bytes beside its blob.
    auto messageCall = [&](MessageMethod method) {
        if (!fitsMessage(call)) return;
        runCall(tasks, call, [exported, method, message = messageOf(call.args)](BlobReply reply) mutable {
            (exported.get()->*method)(std::move(message), std::move(reply));
        });
    };
    if (name == selector::generate) return messageCall(&QorInferenceInterface::generate);
    if (name == selector::embed) return blobCall(&QorInferenceInterface::embed);
    if (name == selector::rerank) return blobCall(&QorInferenceInterface::rerank);
    if (name == selector::classify) return messageCall(&QorInferenceInterface::classify);
    if (name == selector::count) return blobCall(&QorInferenceInterface::count);
    if (name == selector::load) {
        if (!fits(call, {kBlob, kFiles}, true)) return;
        // Descriptors can be moved but not copied, while std::function needs a copyable callable,
        // so the list goes behind a shared pointer and is moved out when the task runs.
        auto files = std::make_shared<std::vector<UniqueFd>>(std::move(call.args[1].fds));
        return runCall(tasks, call, [exported, files, blob = std::move(call.args[0].bytes)](BlobReply reply) mutable {
            exported->load(std::move(blob), std::move(*files), std::move(reply));
        });
    }
    if (name == selector::unload) {
        if (!fits(call, {kText}, true)) return;
        return runCall(tasks, call, [exported, role = std::move(call.args[0].bytes)](BlobReply reply) mutable {
            exported->unload(std::move(role), std::move(reply));
        });
    }
    if (name == selector::status) {
        if (!fits(call, {}, true)) return;
        // Answered on the reader, from what the service last published: a status waits for no thread.
        auto status = [&exported](BlobReply reply) { exported->statusWithReply(std::move(reply)); };
        // Runs at once and takes no place among the counted tasks, so a busy connection still
        // answers a status. The reply object still refuses the call if the method throws or drops
        // its callback.
        return answerGuarded(std::make_shared<ReplyOnce<Blob>>(call.responder), status);
    }
    if (name == selector::cancel) {
        if (!fits(call, {kText}, false)) return;
        // There is no reply to carry a failure, so the task catches it and logs it instead of
        // passing it to the runner.
        return tasks.start(call, [&] {
            return [exported, id = std::move(call.args[0].bytes)]() mutable {
                try {
                    exported->cancel(std::move(id));
                } catch (const std::exception& error) {
                    syslog(LOG_ERR, "service: cancel failed: %s", error.what());
                }
            };
        });
    }
    if (name == selector::quit) {
        // Called directly and not as a task, so the limit on running calls cannot hold it back.
        if (fits(call, {}, false)) exported->quit();
        return;
    }
    unknownCall(call);
}

// The bytes of a PDF or picture argument: in the frame, or a sealed memory file mapped.
Result<SharedBytes> sharedBytesOf(Arg& arg) {
    // A sealed file that cannot be used gives an error here, which both callers turn into a
    // refusal before any task starts.
    if (arg.type == ArgType::sealedBytes) return SharedBytes::fromSealedFile(arg.fds.front());
    return SharedBytes(std::move(arg.bytes));
}

void dispatchPages(const std::shared_ptr<QorPagesInterface>& exported, const CallTasks& tasks, IncomingCall& call) {
    namespace selector = ServiceInterfaces::selector;
    const std::string_view name = call.selector;
    if (name == selector::quit) {
        if (fits(call, {}, false)) exported->quit();
        return;
    }
    if (name == selector::giveBack) {
        if (!fits(call, {}, false)) return;
        return tasks.start(call, [&] {
            return [exported] {
                try {
                    exported->giveBack();
                } catch (const std::exception& error) {
                    syslog(LOG_ERR, "service: giving memory back failed: %s", error.what());
                }
            };
        });
    }
    // Each takes bytes to read and one file to write into.
    using Writing = void (QorPagesInterface::*)(Blob, SharedBytes, UniqueFd, BlobReply);
    // The five writing methods share this shape: the request, the bytes to read, then the file.
    // The method pointer picks which one runs, and the text is what a caller with the wrong number
    // of files is told.
    const auto writingCall = [&](Writing method, const char* refusal) {
        if (!fits(call, {kBlob, kPdf, kFiles}, true)) return;
        // The shape says that the argument holds files but not how many. With the count checked,
        // front below has an element to take.
        if (call.args[2].fds.size() != 1) return refuse(call, refusal);
        Result<SharedBytes> bytes = sharedBytesOf(call.args[1]);
        if (!bytes) return refuse(call, bytes.error().message);
        // Shared, as a call's work must be copyable.
        auto file = std::make_shared<UniqueFd>(std::move(call.args[2].fds.front()));
        runCall(tasks, call,
                [exported, method, bytes = std::move(bytes.value()), file,
                 blob = std::move(call.args[0].bytes)](BlobReply reply) mutable {
                    (exported.get()->*method)(std::move(blob), std::move(bytes), std::move(*file), std::move(reply));
                });
    };
    if (name == selector::convert)
        return writingCall(&QorPagesInterface::convert, "\"convert\" takes one file to write the PDF into");
    if (name == selector::copy)
        return writingCall(&QorPagesInterface::copy, "\"copy\" takes one file to write the copy into");
    if (name == selector::archive)
        return writingCall(&QorPagesInterface::archive, "\"archive\" takes one file to write the archive copy into");
    if (name == selector::letters)
        return writingCall(&QorPagesInterface::letters, "\"letters\" takes one file to write the pages into");
    if (name == selector::samples)
        return writingCall(&QorPagesInterface::samples, "\"samples\" takes one file to write the sample into");
    // The other selectors have returned by now, so what is left is either a read or unknown. A
    // read writes into no file, hence the shorter shape.
    if (name != selector::read) return unknownCall(call);
    if (!fits(call, {kBlob, kPdf}, true)) return;
    Result<SharedBytes> pdf = sharedBytesOf(call.args[1]);
    if (!pdf) return refuse(call, pdf.error().message);
    // Named as Message because a read's reply may carry bytes beside its blob, where the other
    // methods answer with a blob alone.
    runCall<Message>(
        tasks, call,
        [exported, pdf = std::move(pdf.value()), blob = std::move(call.args[0].bytes)](MessageReply reply) mutable {
            exported->read(std::move(blob), std::move(pdf), std::move(reply));
        });
}

// Fails a call that never reached a connection from a task thread: a reply callback never runs
// inside the call.
template <class Value>
void failLater(std::function<void(Result<Value>)> reply, ConnectionError error) {
    ServiceInterfaces::runTask([reply = std::move(reply), error = std::move(error)] { reply(error); });
}

// A reply's one message: its blob and, where the reply may carry them, the bytes beside it.
template <class Value>
std::optional<Value> replyValue(std::vector<Arg>& values) {
    const bool blob = !values.empty() && values.front().type == ArgType::blob;
    // Bytes beside the blob count only where the caller asked for a Message. A blob followed by
    // bytes is thus a valid Message but no valid Blob, and an empty reply is neither.
    const bool beside = std::is_same_v<Value, Message> && values.size() == 2 && values[1].type == ArgType::bytes;
    if (!blob || (values.size() != 1 && !beside)) return std::nullopt;
    // Decided at compile time, since the two branches return different types and only one of them
    // fits the Value at hand.
    if constexpr (std::is_same_v<Value, Message>) {
        return messageOf(values);
    } else {
        return std::move(values.front().bytes);
    }
}

// Sends a call whose reply is one message.
template <class Value = Blob>
void callFor(ServiceConnection& service, const char* selector, std::vector<Arg> args,
             std::type_identity_t<std::function<void(Result<Value>)>> reply) {
    Result<std::shared_ptr<Connection>> connection = service.connection();
    // Handed to a task so that the caller sees the same order as with a sent call: the method
    // returns first and the callback runs on another thread.
    if (!connection) return failLater(std::move(reply), connection.error());
    connection.value()->call(selector, std::move(args), [reply = std::move(reply)](Result<std::vector<Arg>> result) {
        if (!result) return reply(result.error());
        std::optional<Value> value = replyValue<Value>(result.value());
        // A reply of the wrong form becomes an error, so the caller's callback runs here too.
        if (!value) return reply(ConnectionError::invalid("the service's reply is not one message"));
        reply(std::move(*value));
    });
}

std::vector<Arg> oneText(std::string text) {
    std::vector<Arg> args;
    args.push_back(Arg::text(std::move(text)));
    return args;
}

// One-way calls that only matter to a running service (cancel, quit) never start one.
void sendIfRunning(ServiceConnection& service, const char* selector, std::vector<Arg> args) {
    // Without a running service the arguments are dropped silently: there is nothing to cancel or
    // to end.
    if (std::shared_ptr<Connection> connection = service.runningConnection())
        connection->send(selector, std::move(args));
}

} // namespace

namespace ServiceInterfaces {

void runTask(std::function<void()> task) { TaskThreads::shared().run(std::move(task)); }

// The counter is made together with the handler, so the limit holds for that handler and its
// copies; another call to this function starts a count of its own.
Connection::IncomingHandler inference(std::shared_ptr<QorInferenceInterface> exported, TaskRunner run) {
    return [exported = std::move(exported), tasks = CallTasks(std::move(run))](IncomingCall call) {
        dispatchInference(exported, tasks, call);
    };
}

Connection::IncomingHandler pages(std::shared_ptr<QorPagesInterface> exported, TaskRunner run) {
    return [exported = std::move(exported), tasks = CallTasks(std::move(run))](IncomingCall call) {
        dispatchPages(exported, tasks, call);
    };
}

Connection::IncomingHandler inferenceClient(std::shared_ptr<QorInferenceClientInterface> exported) {
    return [exported = std::move(exported)](IncomingCall call) {
        // Tokens are passed on directly, not as tasks. Pieces of one text so keep the order in
        // which the handler received them, which tasks on several threads would not ensure.
        if (std::string_view(call.selector) != selector::token) return unknownCall(call);
        if (!fits(call, {kText, kText}, false)) return;
        exported->token(std::move(call.args[0].bytes), std::move(call.args[1].bytes));
    };
}

Connection::IncomingHandler pagesClient(std::shared_ptr<QorPagesClientInterface> exported, TaskRunner run) {
    return [exported = std::move(exported), tasks = CallTasks(std::move(run))](IncomingCall call) {
        const std::string_view name = call.selector;
        if (name == selector::readerEnded) {
            // Handled at once, outside the task limit. Asks for memory may fill the places while
            // they wait, and this notice can be what lets them go on.
            if (fits(call, {kBlob}, false)) exported->readerEnded(std::move(call.args[0].bytes));
            return;
        }
        if (name != selector::reader) return unknownCall(call);
        if (!fits(call, {kBlob}, true)) return;
        // A task of its own: the answer may wait until memory is given back.
        runCall(tasks, call, [exported, blob = std::move(call.args[0].bytes)](BlobReply reply) mutable {
            exported->reader(std::move(blob), std::move(reply));
        });
    };
}

} // namespace ServiceInterfaces

namespace selector = ServiceInterfaces::selector;

void InferenceProxy::load(Blob request, std::vector<UniqueFd> files, BlobReply reply) {
    std::vector<Arg> args = argsOf(std::move(request));
    // The files follow the blob, in the order in which dispatchInference checks a load.
    args.push_back(Arg::files(std::move(files)));
    callFor(*service_, selector::load, std::move(args), std::move(reply));
}

void InferenceProxy::unload(std::string role, BlobReply reply) {
    callFor(*service_, selector::unload, oneText(std::move(role)), std::move(reply));
}

void InferenceProxy::generate(Message request, BlobReply reply) {
    callFor(*service_, selector::generate, argsOf(std::move(request)), std::move(reply));
}

void InferenceProxy::cancel(std::string id) { sendIfRunning(*service_, selector::cancel, oneText(std::move(id))); }

void InferenceProxy::embed(Blob request, BlobReply reply) {
    callFor(*service_, selector::embed, argsOf(std::move(request)), std::move(reply));
}

void InferenceProxy::rerank(Blob request, BlobReply reply) {
    callFor(*service_, selector::rerank, argsOf(std::move(request)), std::move(reply));
}

void InferenceProxy::classify(Message request, BlobReply reply) {
    callFor(*service_, selector::classify, argsOf(std::move(request)), std::move(reply));
}

void InferenceProxy::count(Blob request, BlobReply reply) {
    callFor(*service_, selector::count, argsOf(std::move(request)), std::move(reply));
}

void InferenceProxy::statusWithReply(BlobReply reply) { callFor(*service_, selector::status, {}, std::move(reply)); }

// The blocking form of statusWithReply: it waits for the answer and returns it, or returns the
// error, without any callback.
Result<Blob> InferenceProxy::status() {
    Result<std::shared_ptr<Connection>> connection = service_->connection();
    if (!connection) return connection.error();
    Result<std::vector<Arg>> result = connection.value()->request(selector::status, {});
    if (!result) return result.error();
    std::optional<Blob> value = replyValue<Blob>(result.value());
    if (!value) return ConnectionError::invalid("the service's reply is not one message");
    return std::move(*value);
}

void InferenceProxy::quit() { sendIfRunning(*service_, selector::quit, {}); }

// Appends the bytes as they cross: in the frame when small, else as a sealed memory file.
std::optional<ConnectionError> appendSharedBytes(std::vector<Arg>& args, const SharedBytes& bytes) {
    // A size equal to the threshold already goes into a file. Smaller bytes are copied into the
    // frame. If the file cannot be made, the error is returned and args stays as it was.
    if (bytes.size() < ServiceInterfaces::kSealedBytesThreshold) {
        args.push_back(Arg::rawBytes(std::string(bytes.view())));
        return std::nullopt;
    }
    Result<UniqueFd> file = bytes.sealedFile();
    if (!file) return file.error();
    args.push_back(Arg::sealed(std::move(file.value())));
    return std::nullopt;
}

void PagesProxy::read(Blob request, SharedBytes pdf, MessageReply reply) {
    std::vector<Arg> args = argsOf(std::move(request));
    // The failure happens before anything is sent, yet it is reported through the callback like
    // any other, so callers have one place to handle errors.
    if (auto failed = appendSharedBytes(args, pdf)) return failLater(std::move(reply), std::move(*failed));
    callFor<Message>(*service_, selector::read, std::move(args), std::move(reply));
}

namespace {

// Sends a call that hands over bytes to read and a file to write into.
void callWriting(ServiceConnection& service, const char* selector, Blob request, const SharedBytes& bytes,
                 UniqueFd file, BlobReply reply) {
    std::vector<Arg> args = argsOf(std::move(request));
    if (auto failed = appendSharedBytes(args, bytes)) return failLater(std::move(reply), std::move(*failed));
    // Filled with push_back because an initializer list would have to copy the descriptor. The
    // list holds exactly one file, as writingCall demands.
    std::vector<UniqueFd> files;
    files.push_back(std::move(file));
    args.push_back(Arg::files(std::move(files)));
    callFor(service, selector, std::move(args), std::move(reply));
}

} // namespace

void PagesProxy::convert(Blob request, SharedBytes picture, UniqueFd pdf, BlobReply reply) {
    callWriting(*service_, selector::convert, std::move(request), picture, std::move(pdf), std::move(reply));
}

void PagesProxy::copy(Blob request, SharedBytes pdf, UniqueFd copy, BlobReply reply) {
    callWriting(*service_, selector::copy, std::move(request), pdf, std::move(copy), std::move(reply));
}

void PagesProxy::archive(Blob request, SharedBytes copy, UniqueFd archive, BlobReply reply) {
    callWriting(*service_, selector::archive, std::move(request), copy, std::move(archive), std::move(reply));
}

void PagesProxy::letters(Blob request, SharedBytes printed, UniqueFd pages, BlobReply reply) {
    callWriting(*service_, selector::letters, std::move(request), printed, std::move(pages), std::move(reply));
}

void PagesProxy::samples(Blob request, SharedBytes none, UniqueFd pdf, BlobReply reply) {
    // The bytes are sent even though the parameter is called none, because the receiver checks the
    // same three arguments for this method as for the other writing ones.
    callWriting(*service_, selector::samples, std::move(request), none, std::move(pdf), std::move(reply));
}

void PagesProxy::giveBack() { sendIfRunning(*service_, selector::giveBack, {}); }

void PagesProxy::quit() { sendIfRunning(*service_, selector::quit, {}); }

void PagesClientProxy::reader(Blob request, BlobReply reply) {
    // The proxy holds the connection weakly and does not keep it open. Once it is gone, an ask
    // fails as interrupted; no new connection is made.
    std::shared_ptr<Connection> connection = connection_.lock();
    if (!connection) return failLater(std::move(reply), ConnectionError::interrupted());
    connection->call(selector::reader, argsOf(std::move(request)),
                     [reply = std::move(reply)](Result<std::vector<Arg>> result) {
                         if (!result) return reply(result.error());
                         std::optional<Blob> value = replyValue<Blob>(result.value());
                         if (!value) return reply(ConnectionError::invalid("the reply is not one message"));
                         reply(std::move(*value));
                     });
}

void PagesClientProxy::readerEnded(Blob ended) {
    // The notice has no reply, so with the connection gone it is simply dropped.
    if (std::shared_ptr<Connection> connection = connection_.lock())
        connection->send(selector::readerEnded, argsOf(std::move(ended)));
}

void InferenceClientProxy::token(std::string id, std::string piece) {
    std::shared_ptr<Connection> connection = connection_.lock();
    // Checked before the arguments are built, so a token for a closed connection costs no packing.
    if (!connection) return;
    std::vector<Arg> args = oneText(std::move(id));
    // The identifier comes first and the piece second. Both are text, so the type check on the
    // other side would not notice if they were swapped.
    args.push_back(Arg::text(std::move(piece)));
    connection->send(selector::token, std::move(args));
}

} // namespace qor
