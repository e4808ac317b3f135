// The places in the shell that can fail, each with the number the error report gives after
// "pgm-ctr:" («Error 53 at pgm-ctr: 684») and what it was doing there, for `ondrel --where N`.
//
// A number is given once and kept: a place that goes keeps its number unused, a new one takes
// a number not used before, so a report read from an old screen still names its place. The
// hundreds follow the command groups: 1xx every line and the end of the run, 2xx the clock,
// 3xx "properties", 4xx directories and deleting, 5xx programs, 6xx text files, 8xx scripts
// and channels; within a group each command has its own decade or score.
//
// Every call of a run-time service in the shell names its place (see CallSite), and a place
// without a row here does not compile.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ondrel::runtime {

enum class Place : std::uint16_t {
    keyword_test = 101,
    argument_cut = 102,
    end_closing_channels = 111,

    time_setting = 201,
    date_setting = 211,

    properties_first_open = 301,
    properties_first_length = 302,
    properties_first_size_text = 303,
    properties_first_close = 304,
    properties_second_open = 311,
    properties_second_length = 312,
    properties_second_store = 313,
    properties_second_size_text = 314,
    properties_second_close = 315,
    properties_second_attribute = 316,

    files_listing = 401,
    del_deleting = 411,
    cd_changing = 421,
    exitdir_changing = 431,
    curdir_reading = 441,
    rndir_finding_blank = 451,
    rndir_old_name = 452,
    rndir_new_name = 453,
    rndir_renaming = 454,

    execute_running = 501,
    run_running = 511,

    list_open = 601,
    list_at_end = 602,
    list_read = 603,
    list_close = 604,
    print_open_source = 621,
    print_open_target = 622,
    print_at_end = 623,
    print_read = 624,
    print_write = 625,
    print_line_end = 626,
    print_close_target = 627,
    print_close_source = 628,
    move_finding_blank = 641,
    move_source_name = 642,
    move_directory_name = 643,
    move_open_source = 644,
    move_last_character = 645,
    move_adding_backslash = 646,
    move_joining_name = 647,
    move_open_target = 648,
    move_at_end = 649,
    move_read = 650,
    move_write = 651,
    move_line_end = 652,
    move_close_target = 653,
    move_close_source = 654,
    duplicate_finding_blank = 661,
    duplicate_source_name = 662,
    duplicate_target_name = 663,
    duplicate_open_source = 664,
    duplicate_open_target = 665,
    duplicate_at_end = 666,
    duplicate_read = 667,
    duplicate_write = 668,
    duplicate_line_end = 669,
    duplicate_close_target = 670,
    duplicate_close_source = 671,
    copy_finding_blank = 681,
    copy_source_name = 682,
    copy_target_name = 683,
    copy_open_source = 684,
    copy_open_target = 685,
    copy_at_end = 686,
    copy_read = 687,
    copy_write = 688,
    copy_line_end = 689,
    copy_close_target = 690,
    copy_close_source = 691,

    do_open = 801,
    do_first_at_end = 802,
    do_close_empty = 803,
    do_first_read = 804,
    do_next_at_end = 811,
    do_next_read = 812,
    do_close_at_end = 813,
    fopen_open = 821,
};

struct PlaceRow {
    Place place;
    std::string_view command;    // the keyword (or keywords) whose work it is
    std::string_view operation;  // what the shell was doing there
};

inline constexpr auto place_rows = std::to_array<PlaceRow>({
    {Place::keyword_test, "every line", "testing a keyword"},
    {Place::argument_cut, "every line", "taking the argument from its column"},
    {Place::end_closing_channels, "the end of the run",
     "closing every open channel and the printer ports"},

    {Place::time_setting, "time=", "setting the time"},
    {Place::date_setting, "date=", "setting the date"},

    {Place::properties_first_open, "properties", "opening the file (first report)"},
    {Place::properties_first_length, "properties", "asking the file's length (first report)"},
    {Place::properties_first_size_text, "properties", "writing the size (first report)"},
    {Place::properties_first_close, "properties", "closing the file (first report)"},
    {Place::properties_second_open, "properties", "opening the file (second report)"},
    {Place::properties_second_length, "properties", "asking the file's length (second report)"},
    {Place::properties_second_store, "properties",
     "storing the length as a 16-bit number (second report)"},
    {Place::properties_second_size_text, "properties", "writing the size (second report)"},
    {Place::properties_second_close, "properties", "closing the file (second report)"},
    {Place::properties_second_attribute, "properties", "reading the file's attribute"},

    {Place::files_listing, "files", "listing the directory and the free space"},
    {Place::del_deleting, "del, delete, erase", "deleting the files that match"},
    {Place::cd_changing, "dir, cd", "changing the directory"},
    {Place::exitdir_changing, "exitdir", "going up to the parent directory"},
    {Place::curdir_reading, "curdir", "asking the current directory"},
    {Place::rndir_finding_blank, "rndir", "looking for the blank between the names"},
    {Place::rndir_old_name, "rndir", "taking the old name"},
    {Place::rndir_new_name, "rndir", "taking the new name"},
    {Place::rndir_renaming, "rndir", "renaming the file"},

    {Place::execute_running, "execute, open", "running the command interpreter"},
    {Place::run_running, "run", "running the command interpreter"},

    {Place::list_open, "list, view", "opening the file for reading"},
    {Place::list_at_end, "list, view", "checking the file for its end"},
    {Place::list_read, "list, view", "reading a line of the file"},
    {Place::list_close, "list, view", "closing the file"},
    {Place::print_open_source, "print", "opening the file for reading"},
    {Place::print_open_target, "print", "opening LPTR for writing"},
    {Place::print_at_end, "print", "checking the file for its end"},
    {Place::print_read, "print", "reading a line of the file"},
    {Place::print_write, "print", "writing a line to LPTR"},
    {Place::print_line_end, "print", "ending a line of LPTR"},
    {Place::print_close_target, "print", "closing LPTR"},
    {Place::print_close_source, "print", "closing the file"},
    {Place::move_finding_blank, "move", "looking for the blank between the names"},
    {Place::move_source_name, "move", "taking the source name"},
    {Place::move_directory_name, "move", "taking the directory name"},
    {Place::move_open_source, "move", "opening the source for reading"},
    {Place::move_last_character, "move", "looking at the directory name's last character"},
    {Place::move_adding_backslash, "move", "adding a backslash to the directory name"},
    {Place::move_joining_name, "move", "joining the directory and the file's name"},
    {Place::move_open_target, "move", "opening the target for writing"},
    {Place::move_at_end, "move", "checking the source for its end"},
    {Place::move_read, "move", "reading a line of the source"},
    {Place::move_write, "move", "writing a line to the target"},
    {Place::move_line_end, "move", "ending a line of the target"},
    {Place::move_close_target, "move", "closing the target"},
    {Place::move_close_source, "move", "closing the source"},
    {Place::duplicate_finding_blank, "duplicate", "looking for the blank between the names"},
    {Place::duplicate_source_name, "duplicate", "taking the source name"},
    {Place::duplicate_target_name, "duplicate", "taking the target name"},
    {Place::duplicate_open_source, "duplicate", "opening the source for reading"},
    {Place::duplicate_open_target, "duplicate", "opening the target for writing"},
    {Place::duplicate_at_end, "duplicate", "checking the source for its end"},
    {Place::duplicate_read, "duplicate", "reading a line of the source"},
    {Place::duplicate_write, "duplicate", "writing a line to the target"},
    {Place::duplicate_line_end, "duplicate", "ending a line of the target"},
    {Place::duplicate_close_target, "duplicate", "closing the target"},
    {Place::duplicate_close_source, "duplicate", "closing the source"},
    {Place::copy_finding_blank, "copy", "looking for the blank between the names"},
    {Place::copy_source_name, "copy", "taking the source name"},
    {Place::copy_target_name, "copy", "taking the target name"},
    {Place::copy_open_source, "copy", "opening the source for reading"},
    {Place::copy_open_target, "copy", "opening the target for writing"},
    {Place::copy_at_end, "copy", "checking the source for its end"},
    {Place::copy_read, "copy", "reading a line of the source"},
    {Place::copy_write, "copy", "writing a line to the target"},
    {Place::copy_line_end, "copy", "ending a line of the target"},
    {Place::copy_close_target, "copy", "closing the target"},
    {Place::copy_close_source, "copy", "closing the source"},

    {Place::do_open, "do", "opening the script for reading"},
    {Place::do_first_at_end, "do", "checking the script for its end before the first line"},
    {Place::do_close_empty, "do", "closing an empty script"},
    {Place::do_first_read, "do", "reading the script's first line"},
    {Place::do_next_at_end, "do", "checking the script for its end after a line"},
    {Place::do_next_read, "do", "reading the script's next line"},
    {Place::do_close_at_end, "do", "closing the script at its end"},
    {Place::fopen_open, "fopen,r", "opening the file for reading on the lowest free channel"},
});

constexpr std::uint32_t place_number(Place place) {
    return static_cast<std::uint32_t>(place);
}

// The row of the place with that number, or nullptr.
constexpr const PlaceRow* find_place(std::uint32_t number) {
    for (const PlaceRow& row : place_rows) {
        if (place_number(row.place) == number) {
            return &row;
        }
    }
    return nullptr;
}

// Whether a row has that number. (No pointer is compared: a sanitizer build does not take
// that as a constant.)
constexpr bool has_place(std::uint32_t number) {
    for (const PlaceRow& row : place_rows) {
        if (place_number(row.place) == number) {
            return true;
        }
    }
    return false;
}

// Numbers from 1 up, in order, each once: a row given twice, or out of its group's order,
// stops the build.
constexpr bool place_numbers_ascend() {
    std::uint32_t previous = 0;
    for (const PlaceRow& row : place_rows) {
        if (place_number(row.place) <= previous || row.command.empty() || row.operation.empty()) {
            return false;
        }
        previous = place_number(row.place);
    }
    return true;
}

static_assert(place_numbers_ascend(), "every place has its own number, in ascending order");

}  // namespace ondrel::runtime
