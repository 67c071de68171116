#include "cli/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "cli/commands.hpp"

namespace plover::cli {

namespace {

constexpr const char* kAbout = "Plover - A simple LVS tool for Tilewright";

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The help text of exactly this command. CLI::App::help() would show the help
// of a parsed subcommand instead, which "plover help" must not.
std::string help_text(const CLI::App& command) {
  std::string path = command.get_name();
  for (const CLI::App* parent = command.get_parent(); parent; parent = parent->get_parent())
    path = parent->get_name() + " " + path;
  return command.get_formatter()->make_help(&command, path, CLI::AppFormatMode::Normal);
}

// The "Usage: ..." line of a command's help text.
std::string usage_line(const CLI::App& command) {
  const std::string help = help_text(command);
  const auto start = help.find("Usage:");
  if (start == std::string::npos) return {};
  return help.substr(start, help.find('\n', start) - start);
}

// The deepest subcommand the parser had reached, for error usage lines.
const CLI::App* deepest_parsed(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) return deepest_parsed(*sub);
  }
  return &app;
}

struct Tool {
  CLI::App app{kAbout, "plover"};
  std::vector<std::pair<CLI::App*, CommandRunner>> commands;
  CLI::App* help_command = nullptr;
  std::vector<std::string> help_topics;

  Tool() {
    app.set_version_flag("-V,--version", std::string("plover ") + PLOVER_VERSION, "Print version");
    app.require_subcommand(1);
    app.footer("");
    // Subcommands in the order of the help listing.
    add(add_extract_command(app));
    add(add_convert_command(app));
    add(add_extract_ports_command(app));
    add(add_simplify_command(app));
    help_command = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help_command->add_option("subcommand", help_topics, "The subcommand whose help to print")->type_name("COMMAND");
  }

  void add(CommandRunner runner) { commands.emplace_back(app.get_subcommands({}).back(), std::move(runner)); }

  CliRun print_help_topic() {
    const CLI::App* target = &app;
    for (const std::string& topic : help_topics) {
      const CLI::App* next = nullptr;
      for (const CLI::App* sub : target->get_subcommands({}))
        if (sub->get_name() == topic) next = sub;
      if (!next) {
        print(stderr, "error: unrecognized subcommand '" + topic + "'\n\n" + usage_line(app) +
                          "\n\nFor more information, try '--help'.\n");
        return {2, true};
      }
      target = next;
    }
    print(stdout, help_text(*target));
    return {0, true};
  }
};

}  // namespace

CliRun run_cli(const std::vector<std::string>& args) {
  Tool tool;
  if (args.size() <= 1) {
    print(stderr, help_text(tool.app));
    return {2, true};
  }
  // The parser takes the arguments after the program name, last first. As
  // strings rather than C strings, so that an argument holding a NUL byte
  // (possible from Python) reaches the subcommand whole and is refused there
  // instead of naming a shorter path.
  std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);

  try {
    tool.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    print(stdout, help_text(*deepest_parsed(tool.app)));
    return {0, true};
  } catch (const CLI::CallForAllHelp&) {
    print(stdout, tool.app.help("", CLI::AppFormatMode::All));
    return {0, true};
  } catch (const CLI::CallForVersion& e) {
    print(stdout, std::string(e.what()) + "\n");
    return {0, true};
  } catch (const CLI::ParseError& e) {
    const CLI::App* where = deepest_parsed(tool.app);
    print(stderr, std::string("error: ") + e.what() + "\n\n" + usage_line(*where) +
                      "\n\nFor more information, try '--help'.\n");
    return {2, true};
  }

  if (tool.help_command->parsed()) return tool.print_help_topic();
  for (auto& [command, runner] : tool.commands) {
    if (!command->parsed()) continue;
    if (CommandOutcome failure = runner()) {
      print(stderr, "Error: " + *failure + "\n");
      return {1, true};
    }
    return {0, false};
  }
  return {0, false};
}

void run_from(const std::vector<std::string>& args) {
  const CliRun run = run_cli(args);
  if (!run.end_process) return;
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(run.status);
}

}  // namespace plover::cli
