#include "cli/app.hpp"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/commands.hpp"
#include "common/cancellation.hpp"
#include "common/closest_name.hpp"
#include "common/thread_count.hpp"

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

// The known name nearest to a mistyped one, if one is near enough to be
// what was meant: at most two edits, and fewer than half its letters.
std::optional<std::string> closest_name(std::string_view typed, const std::vector<std::string>& names) {
  std::optional<std::string> best;
  std::size_t best_distance = 0;
  for (const std::string& name : names) {
    const std::size_t distance = edit_distance(typed, name, true);
    if (distance > 2 || 2 * distance >= name.size()) continue;
    if (!best || distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

// The short names of the options that take a value, in any subcommand.
std::unordered_set<char> short_value_options(const CLI::App& app) {
  std::unordered_set<char> names;
  for (const CLI::App* sub : app.get_subcommands({})) {
    for (const CLI::Option* option : sub->get_options()) {
      if (option->get_items_expected_max() == 0) continue;
      for (const std::string& name : option->get_snames())
        if (name.size() == 1) names.insert(name.front());
    }
  }
  return names;
}

// The arguments after the program name, last first, as the parser takes
// them. A value may follow a short option after "=" as it may a long one
// (-o=FILE, like --output=FILE); the parser alone would keep the "=" in the
// value and write to a file named "=FILE". Past "--" nothing is an option.
std::vector<std::string> parser_arguments(const std::vector<std::string>& args, const CLI::App& app) {
  const std::unordered_set<char> value_options = short_value_options(app);
  std::vector<std::string> reversed;
  reversed.reserve(args.size());
  bool options_end = false;
  for (auto arg = args.begin() + 1; arg != args.end(); ++arg) {
    if (*arg == "--") options_end = true;
    if (!options_end && arg->size() >= 3 && (*arg)[0] == '-' && (*arg)[2] == '=' && value_options.contains((*arg)[1])) {
      reversed.push_back(arg->substr(0, 2));
      reversed.push_back(arg->substr(3));
      continue;
    }
    reversed.push_back(*arg);
  }
  std::reverse(reversed.begin(), reversed.end());
  return reversed;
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
  std::optional<std::string> threads;  // --threads, of whichever subcommand runs

  Tool() {
    app.set_version_flag("-V,--version", std::string("plover ") + PLOVER_VERSION, "Print version");
    app.require_subcommand(1);
    app.footer("");
    // Subcommands in the order of the help listing.
    add(add_extract_command(app));
    add(add_convert_command(app));
    add(add_extract_ports_command(app));
    add(add_simplify_command(app));
    add(add_lvs_command(app));
    help_command = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help_command->add_option("subcommand", help_topics, "The subcommand whose help to print")->type_name("COMMAND");
  }

  void add(CommandRunner runner) {
    CLI::App* command = app.get_subcommands({}).back();
    add_threads_option(*command, threads);
    commands.emplace_back(command, std::move(runner));
  }

  // --threads, else PLOVER_THREADS, else every core; a bad variable is a
  // usage error of the subcommand that would read it.
  std::optional<ThreadCount> thread_count(const CLI::App& command) const {
    if (threads) return read_thread_count(*threads);  // checked by the parser
    Result<ThreadCount> count = thread_count_from_environment();
    if (count) return *count;
    print(stderr, "error: " + count.error().message() + "\n\n" + usage_line(command) +
                      "\n\nFor more information, try '--help'.\n");
    return std::nullopt;
  }

  // "error: unrecognized subcommand 'NAME'", with the nearest known name
  // when one is close, then the usage line; status 2.
  CliRun unrecognized_subcommand(const std::string& word) const {
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    std::string text = "error: unrecognized subcommand '" + word + "'\n\n";
    if (const std::optional<std::string> near = closest_name(word, names))
      text += "  tip: a similar subcommand exists: '" + *near + "'\n\n";
    print(stderr, text + usage_line(app) + "\n\nFor more information, try '--help'.\n");
    return {2, true};
  }

  CliRun print_help_topic() {
    const CLI::App* target = &app;
    for (const std::string& topic : help_topics) {
      const CLI::App* next = nullptr;
      for (const CLI::App* sub : target->get_subcommands({}))
        if (sub->get_name() == topic) next = sub;
      if (!next) return unrecognized_subcommand(topic);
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
  // As strings rather than C strings, so that an argument holding a NUL
  // byte (possible from Python) reaches the subcommand whole and is refused
  // there instead of naming a shorter path.
  std::vector<std::string> reversed = parser_arguments(args, tool.app);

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
    // At the top level the first word is the subcommand (its options take no
    // values), so a word that names none was mistyped: say which, rather
    // than that a subcommand is missing.
    if (where == &tool.app) {
      const auto word = std::find_if(args.begin() + 1, args.end(), [](const std::string& arg) {
        return arg.empty() || arg.front() != '-';
      });
      if (word != args.end()) return tool.unrecognized_subcommand(*word);
    }
    print(stderr, std::string("error: ") + e.what() + "\n\n" + usage_line(*where) +
                      "\n\nFor more information, try '--help'.\n");
    return {2, true};
  }

  if (tool.help_command->parsed()) return tool.print_help_topic();
  for (auto& [command, runner] : tool.commands) {
    if (!command->parsed()) continue;
    const std::optional<ThreadCount> threads = tool.thread_count(*command);
    if (!threads) return {2, true};
    CommandOutcome outcome;
    // Memory runs out on hostile input (a layout that places billions of
    // ports); every subcommand reports it the same way, from here.
    try {
      outcome = run_in_arena(*threads, runner);
    } catch (const std::bad_alloc&) {
      outcome = "out of memory";
    }
    // Interrupted (Ctrl-C): the shell's status for it, nothing written.
    if (outcome && cancel_requested()) return {kInterruptedStatus, true};
    if (outcome) {
      print(stderr, "Error: " + *outcome + "\n");
      return {1, true};
    }
    if (outcome.check_failed) return {1, true};
    return {0, false};
  }
  return {0, false};
}

}  // namespace plover::cli
