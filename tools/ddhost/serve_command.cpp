/*
 * Registers the serve subcommand's options into ServeOptions, then runs the simulated transmitter
 * as a HART-IP server until a signal ends it. serveCommand first checks the listen address, the
 * tag and the key, and refuses plain sessions off loopback without --insecure. It then builds the
 * multiplexer of simulated devices, the server and an optional pseudo-terminal device, all on one
 * asio io_context. The server's audit of ended sessions is restored from the multiplexer and
 * written back to it on each change. The signal handler stops the server and the pty, saves the
 * device state and stops the loop, so io.run returns.
 */
#include "tools/ddhost/serve_command.hpp"

#include <csignal>
#include <optional>
#include <ostream>
#include <system_error>

#include "connect/key_file.hpp"
#include "hart/hart_ip.hpp"
#include "refhost/bad_input.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/multiplexer.hpp"
#include "sim/pty_device.hpp"

namespace ddhost {

// The option lambdas and the needs/excludes links hold references into options, so options must
// outlive the parse.
CLI::App* addServeCommand(CLI::App& app, ServeOptions& options) {
    auto* serve = app.add_subcommand("serve", "run the simulated transmitter as a HART-IP server");
    auto& device = options.device;
    serve
        ->add_option("--listen", options.listen,
                     "ADDRESS:PORT ([IPV6]:PORT) to listen on, TCP and UDP (port 0: any free port)")
        ->capture_default_str();
    serve->add_option("--sessions", options.sessions, "HART-IP sessions open at once")->capture_default_str();
    auto* identity = serve->add_option("--psk-identity", options.pskIdentity,
                                       "identity of the pre-shared key: serve secured sessions (HART-IP v2, TLS)");
    auto* keyFile =
        serve->add_option("--psk-file", options.pskFile,
                          "file with the pre-shared key in hex (16 to 64 bytes), readable by its owner only");
    // Each of the two needs the other, so giving only one is a parse error; serveCommand can then
    // treat an empty pskFile as no key at all.
    identity->needs(keyFile);
    keyFile->needs(identity);
    serve->add_flag("--allow-v1", options.allowV1, "with a key: serve HART-IP v1 sessions (not secured) as well")
        ->needs(keyFile);
    serve->add_flag("--insecure", options.insecure,
                    "serve sessions that are not secured on an address other than loopback");
    serve->add_flag("--pty", options.pty, "also answer as a device on a HART modem behind a pseudo-terminal");
    serve->add_flag("--line-timing", options.lineTiming, "pace the pseudo-terminal's characters at 1200 bit/s");
    serve->add_option("--state", device.stateFile, "keep the device's configuration in this file between runs");
    serve->add_flag("--frozen", device.frozen, "keep the measured values at their starting point");
    serve->add_flag("--open-lock", device.openLock, "open a locked device at start");
    serve->add_option("--device-id", device.identity.deviceId, "device id (24 bits)")->check(CLI::Range(0U, 0xFFFFFFU));
    // The range check runs before the lambda narrows the value to one byte, so the cast loses
    // nothing; the identity byte is set only when the option is given.
    serve
        ->add_option_function<unsigned>(
            "--manufacturer-id",
            [&device](unsigned id) { device.identity.manufacturerId = static_cast<std::uint8_t>(id); },
            "answer as a device of this manufacturer id instead of the description's (a foreign device)")
        ->check(CLI::Range(0U, 255U));
    serve
        ->add_option_function<unsigned>(
            "--device-type", [&device](unsigned type) { device.identity.deviceType = static_cast<std::uint8_t>(type); },
            "answer as a device of this type instead of the description's (a foreign device)")
        ->check(CLI::Range(0U, 255U));
    auto* pollingAddress = serve->add_option("--polling-address", device.identity.pollingAddress, "polling address")
                               ->check(CLI::Range(0, 63));
    auto* tag = serve->add_option("--tag", device.identity.tag, "tag (up to 8 characters)");
    auto* otherAddresses = serve->add_flag("--answer-other-addresses", device.answersOtherAddresses,
                                           "answer command 0 at other polling addresses with a communication error");
    // --devices excludes the one-device identity options --polling-address, --tag and
    // --answer-other-addresses, since with N devices the addresses 0 to N-1 and the tags come from
    // the count.
    serve
        ->add_option("--devices", options.devices,
                     "serve this many transmitters behind the one server, at polling addresses 0 to N-1 with tags "
                     "PH-001 to PH-0NN and device ids from --device-id on, as a multiplexer does")
        ->check(CLI::Range(1, sim::mostMultiplexedDevices))
        ->capture_default_str()
        ->excludes(pollingAddress)
        ->excludes(tag)
        ->excludes(otherAddresses);
    serve->add_option("--refuse-command", device.refusedCommands, "refuse this command as not implemented (repeatable)")
        ->check(CLI::Range(0, 255));
    serve->add_option("--fault-seed", device.faults.seed, "seed of the faults");
    // Each fault share is a fraction from 0 to 1; for example 0.25 asks for a quarter of the
    // replies to be lost.
    serve->add_option("--lost-replies", device.faults.lostReplies, "share of replies lost")
        ->check(CLI::Range(0.0, 1.0));
    serve->add_option("--corrupted-checksums", device.faults.corruptedChecksums, "share of replies with a bad checksum")
        ->check(CLI::Range(0.0, 1.0));
    serve->add_option("--busy", device.faults.busyAnswers, "share of requests answered busy")
        ->check(CLI::Range(0.0, 1.0));
    serve->add_option("--delayed", device.faults.delayedAnswers, "share of replies sent late")
        ->check(CLI::Range(0.0, 1.0));
    return serve;
}

void serveCommand(const refhost::Component& component, const ServeOptions& options, std::ostream& out,
                  std::ostream& err) {
    const auto address = sim::parseListenAddress(options.listen);
    // CLI11 doesn't check the tag length, so it is checked here: a 9-character tag is refused
    // before any socket is opened.
    if (options.device.identity.tag.size() > 8) {
        throw std::invalid_argument("--tag holds at most 8 characters, not \"" + options.device.identity.tag + "\"");
    }
    std::optional<devicelink::PresharedKey> key;
    if (!options.pskFile.empty()) {
        key = devicelink::readPresharedKey(options.pskIdentity, options.pskFile);
    }
    // Plain sessions are served when there is no key, or when there is a key and --allow-v1 is
    // given; a key without --allow-v1 gives false, so the refusal below cannot apply.
    const bool plainSessions = !key || options.allowV1;
    const bool loopback = asio::ip::make_address(address.host).is_loopback();
    // The refusal names what would change the outcome: the key options, dropping --allow-v1 when
    // that is what made the sessions plain, or --insecure.
    if (plainSessions && !loopback && !options.insecure) {
        throw refhost::BadInput("serving sessions that are not secured on " + address.host +
                                " lets anyone on the network read and write the device: give --psk-identity and "
                                "--psk-file" +
                                (options.allowV1 ? " without --allow-v1" : "") + ", or --insecure to do it anyway");
    }
    sim::Multiplexer devices(component, options.device, options.devices);
    asio::io_context io;
    sim::ServiceLimits limits;
    limits.sessions = options.sessions;
    sim::SecurityPolicy security;
    security.keyed = key.has_value();
    security.allowV1 = options.allowV1;
    // The server sits in an optional so that a failure to bind can be caught and rethrown with the
    // endpoint; service() and port() are used only after it is emplaced.
    std::optional<sim::HartIpServer> server;
    try {
        server.emplace(
            io, devices, address, limits, options.device.clock,
            [&err](const std::string& notice) { err << "ddhost serve: " << notice << std::endl; }, security,
            key ? &*key : nullptr);
    } catch (const std::system_error& error) {
        // The original error code is kept, so the cause (for example, the address already in use)
        // still shows, now with the endpoint.
        throw std::system_error(error.code(), "cannot listen on " + hart::ip::endpointText(address.host, address.port));
    }
    auto& service = server->service();
    // The multiplexer's kept ended sessions seed the service, and every audit change copies the
    // service's ended sessions back, so the multiplexer holds the current audit.
    service.restoreAudit(devices.keptAudit());
    service.onAuditChange([&devices, &service] { devices.keepAudit(service.endedSessions()); });
    std::optional<sim::PtyDevice> pty;
    if (options.pty) {
        pty.emplace(io, devices, options.lineTiming, options.device.clock);
    }
    // The port comes from the server, not from the options, so with port 0 the line shows the port
    // that was actually bound.
    const auto where = hart::ip::endpointText(address.host, server->port());
    // The handler captures by reference; everything it touches lives until io.run returns at the
    // end of this function. It stops the server and the pty before saveState, then calls io.stop,
    // so the loop ends with the state saved.
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const asio::error_code&, int signal) {
        server->stop();
        if (pty) {
            pty->stop();
        }
        devices.saveState();
        io.stop();
        out << "stopped serving on " << where << (signal == SIGINT ? " (interrupted)" : " (terminated)") << std::endl;
    });
    if (!key) {
        out << "listening on " << where << " (HART-IP over TCP and UDP)" << std::endl;
    } else {
        out << "listening on " << where << " (HART-IP v2 secured with TLS on TCP and DTLS on UDP, key identity "
            << refhost::shownText(key->identity()) << "; "
            << (options.allowV1 ? "HART-IP v1 over TCP and UDP too, not secured" : "HART-IP v1 refused") << ")"
            << std::endl;
    }
    // With several devices, the first and last tags show the range; for example, 3 devices are at
    // addresses 0 to 2.
    if (devices.size() > 1) {
        out << "serving " << devices.size() << " devices at polling addresses 0 to " << devices.size() - 1 << " (tags "
            << devices.device(0).value("tag").get<std::string>() << " to "
            << devices.device(devices.size() - 1).value("tag").get<std::string>() << ")" << std::endl;
    }
    // Off loopback this is reached only with --insecure, since the check above threw otherwise;
    // the warning goes to err, so out holds only the status lines.
    if (plainSessions && !loopback) {
        err << "ddhost serve: warning: sessions that are not secured are served on " << where
            << "; anyone who reaches it can read and write the device" << std::endl;
    }
    if (pty) {
        out << "answering on " << pty->path() << " (a HART modem line)" << std::endl;
    }
    // Blocks while handling sessions, the pty and the signal, until the handler calls io.stop.
    io.run();
}

}  // namespace ddhost
