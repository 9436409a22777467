#pragma once

#include <cstddef>
#include <vector>

#include "ravu/core/ui/builder.hpp"

// The inputs of the settings window, by slot: every value the window shows is one of these, written
// by the controller through the window's view handle and read by the node tree. The slot is the
// input's position in `input_specs`. Constant; any thread may use it.
namespace zarno::settings_view {

namespace input {
inline constexpr ravu::ui::InputSlot personal_delete{0};
inline constexpr ravu::ui::InputSlot personal_signout{1};
inline constexpr ravu::ui::InputSlot can_sign_out{2};
inline constexpr ravu::ui::InputSlot personal_email{3};
inline constexpr ravu::ui::InputSlot personal_ask{4};
inline constexpr ravu::ui::InputSlot personal_can_delete{5};
inline constexpr ravu::ui::InputSlot workspace_admin{6};
inline constexpr ravu::ui::InputSlot me_empty{7};
inline constexpr ravu::ui::InputSlot page_padding{8};
inline constexpr ravu::ui::InputSlot page_fill{9};
inline constexpr ravu::ui::InputSlot page_edge{10};
inline constexpr ravu::ui::InputSlot page_radius{11};
inline constexpr ravu::ui::InputSlot group_surface{12};
inline constexpr ravu::ui::InputSlot workspace_name{13};
inline constexpr ravu::ui::InputSlot workspace_id{14};
inline constexpr ravu::ui::InputSlot workspaces{15};
inline constexpr ravu::ui::InputSlot people_rows{16};
inline constexpr ravu::ui::InputSlot invite_email{17};
inline constexpr ravu::ui::InputSlot invite_role{18};
inline constexpr ravu::ui::InputSlot roles{19};
inline constexpr ravu::ui::InputSlot person_commands{20};
inline constexpr ravu::ui::InputSlot invite_open{21};
inline constexpr ravu::ui::InputSlot form{22};
inline constexpr ravu::ui::InputSlot look_about{23};
inline constexpr ravu::ui::InputSlot clock_about{24};
inline constexpr ravu::ui::InputSlot sections{25};
inline constexpr ravu::ui::InputSlot sections_mail{26};
inline constexpr ravu::ui::InputSlot sections_workspace{27};
inline constexpr ravu::ui::InputSlot sections_device{28};
inline constexpr ravu::ui::InputSlot sections_mail_shown{29};
inline constexpr ravu::ui::InputSlot sections_workspace_shown{30};
inline constexpr ravu::ui::InputSlot sections_device_shown{31};
inline constexpr ravu::ui::InputSlot me_initials{32};
inline constexpr ravu::ui::InputSlot me_name{33};
inline constexpr ravu::ui::InputSlot me_line{34};
inline constexpr ravu::ui::InputSlot account_initials{35};
inline constexpr ravu::ui::InputSlot section{36};
inline constexpr ravu::ui::InputSlot back_shown{37};
inline constexpr ravu::ui::InputSlot back_label{38};
inline constexpr ravu::ui::InputSlot window_title{39};
inline constexpr ravu::ui::InputSlot page_title{40};
inline constexpr ravu::ui::InputSlot page_about{41};
inline constexpr ravu::ui::InputSlot head_action_shown{42};
inline constexpr ravu::ui::InputSlot head_action_label{43};
inline constexpr ravu::ui::InputSlot head_action_enabled{44};
inline constexpr ravu::ui::InputSlot page{45};
inline constexpr ravu::ui::InputSlot idle{46};
inline constexpr ravu::ui::InputSlot busy{47};
inline constexpr ravu::ui::InputSlot can_manage{48};
inline constexpr ravu::ui::InputSlot manage_idle{49};
inline constexpr ravu::ui::InputSlot error{50};
inline constexpr ravu::ui::InputSlot plan_shown{51};
inline constexpr ravu::ui::InputSlot plan{52};
inline constexpr ravu::ui::InputSlot foot_shown{53};
inline constexpr ravu::ui::InputSlot save_label{54};
inline constexpr ravu::ui::InputSlot can_save{55};
inline constexpr ravu::ui::InputSlot accounts_shape{56};
inline constexpr ravu::ui::InputSlot accounts{57};
inline constexpr ravu::ui::InputSlot accounts_offline{58};
inline constexpr ravu::ui::InputSlot provider{59};
inline constexpr ravu::ui::InputSlot account_help{60};
inline constexpr ravu::ui::InputSlot account_help_shown{61};
inline constexpr ravu::ui::InputSlot account_label{62};
inline constexpr ravu::ui::InputSlot account_email{63};
inline constexpr ravu::ui::InputSlot account_display{64};
inline constexpr ravu::ui::InputSlot imap_host{65};
inline constexpr ravu::ui::InputSlot imap_port{66};
inline constexpr ravu::ui::InputSlot smtp_host{67};
inline constexpr ravu::ui::InputSlot smtp_port{68};
inline constexpr ravu::ui::InputSlot session_url{69};
inline constexpr ravu::ui::InputSlot password{70};
inline constexpr ravu::ui::InputSlot password_placeholder{71};
inline constexpr ravu::ui::InputSlot smtp_warning{72};
inline constexpr ravu::ui::InputSlot editing_account{73};
inline constexpr ravu::ui::InputSlot identities{74};
inline constexpr ravu::ui::InputSlot identity_open{75};
inline constexpr ravu::ui::InputSlot identity_title{76};
inline constexpr ravu::ui::InputSlot identity_save_label{77};
inline constexpr ravu::ui::InputSlot identity_name{78};
inline constexpr ravu::ui::InputSlot identity_email{79};
inline constexpr ravu::ui::InputSlot identity_signature{80};
inline constexpr ravu::ui::InputSlot identity_default{81};
inline constexpr ravu::ui::InputSlot delete_explain_open{82};
inline constexpr ravu::ui::InputSlot delete_confirm_open{83};
inline constexpr ravu::ui::InputSlot account_delete_explain{84};
inline constexpr ravu::ui::InputSlot account_delete_ask{85};
inline constexpr ravu::ui::InputSlot delete_name{86};
inline constexpr ravu::ui::InputSlot delete_name_label{87};
inline constexpr ravu::ui::InputSlot delete_can_confirm{88};
inline constexpr ravu::ui::InputSlot spaces{89};
inline constexpr ravu::ui::InputSlot view_rename_open{90};
inline constexpr ravu::ui::InputSlot view_draft{91};
inline constexpr ravu::ui::InputSlot view_rename_error{92};
inline constexpr ravu::ui::InputSlot new_space{93};
inline constexpr ravu::ui::InputSlot new_space_error{94};
inline constexpr ravu::ui::InputSlot can_add_space{95};
inline constexpr ravu::ui::InputSlot start_space_shown{96};
inline constexpr ravu::ui::InputSlot start_space{97};
inline constexpr ravu::ui::InputSlot start_space_error{98};
inline constexpr ravu::ui::InputSlot start_spaces{99};
inline constexpr ravu::ui::InputSlot page_error_shown{100};
inline constexpr ravu::ui::InputSlot rule_error_shown{101};
inline constexpr ravu::ui::InputSlot rules_shape{102};
inline constexpr ravu::ui::InputSlot rules{103};
inline constexpr ravu::ui::InputSlot rule_name{104};
inline constexpr ravu::ui::InputSlot rule_enabled{105};
inline constexpr ravu::ui::InputSlot rule_advanced{106};
inline constexpr ravu::ui::InputSlot rule_q{107};
inline constexpr ravu::ui::InputSlot conditions{108};
inline constexpr ravu::ui::InputSlot rule_actions{109};
inline constexpr ravu::ui::InputSlot action_types{110};
inline constexpr ravu::ui::InputSlot rule_views{111};
inline constexpr ravu::ui::InputSlot condition_views{112};
inline constexpr ravu::ui::InputSlot notify_views{113};
inline constexpr ravu::ui::InputSlot badge_views{114};
inline constexpr ravu::ui::InputSlot storage_shown{115};
inline constexpr ravu::ui::InputSlot metadata_size{116};
inline constexpr ravu::ui::InputSlot clear_open{117};
inline constexpr ravu::ui::InputSlot clear_title{118};
inline constexpr ravu::ui::InputSlot clear_ask{119};
inline constexpr ravu::ui::InputSlot clear_label{120};
inline constexpr ravu::ui::InputSlot stores{121};
inline constexpr ravu::ui::InputSlot scheme{122};
inline constexpr ravu::ui::InputSlot looks{123};
inline constexpr ravu::ui::InputSlot look{124};
inline constexpr ravu::ui::InputSlot clock{125};
inline constexpr ravu::ui::InputSlot assistant_rows{126};
inline constexpr ravu::ui::InputSlot assistants_shown{127};
inline constexpr ravu::ui::InputSlot assistants_empty{128};
inline constexpr ravu::ui::InputSlot assistants_waiting{129};
inline constexpr ravu::ui::InputSlot assistants_waiting_shown{130};
inline constexpr ravu::ui::InputSlot permission_rows{131};
inline constexpr ravu::ui::InputSlot modes{132};
inline constexpr ravu::ui::InputSlot activity_rows{133};
inline constexpr ravu::ui::InputSlot activity_shown{134};
inline constexpr ravu::ui::InputSlot activity_empty{135};
inline constexpr ravu::ui::InputSlot activity_more{136};
inline constexpr ravu::ui::InputSlot assistant_remove_open{137};
inline constexpr ravu::ui::InputSlot assistant_remove_ask{138};
inline constexpr ravu::ui::InputSlot done_shown{139};
inline constexpr ravu::ui::InputSlot people_save_shown{140};
inline constexpr ravu::ui::InputSlot about_line{141};
inline constexpr ravu::ui::InputSlot discard_open{142};
inline constexpr ravu::ui::InputSlot workspace_rename_error{143};
inline constexpr ravu::ui::InputSlot discard_message{144};
// The workspace is one of a hosted service, which keeps its name and its people.
inline constexpr ravu::ui::InputSlot people_kept{145};
// The server is known to be unreachable, so what it keeps cannot be changed.
inline constexpr ravu::ui::InputSlot server_away{146};
// Not busy, and the server is not known to be away: a change sent now can be made.
inline constexpr ravu::ui::InputSlot online_idle{147};
// The last question's button of an account's deletion: what it does, or that it is doing it.
inline constexpr ravu::ui::InputSlot delete_confirm_label{148};
// The identity dialog's field that takes the keyboard as the dialog shows: its Name, or the field
// the person was typing in when the dialog stepped aside for the question about its changes.
inline constexpr ravu::ui::InputSlot identity_name_first{149};
inline constexpr ravu::ui::InputSlot identity_email_first{150};
inline constexpr ravu::ui::InputSlot identity_signature_first{151};
// What a screen reader says of the profile card after its name: the person and their accounts.
inline constexpr ravu::ui::InputSlot me_description{152};
}  // namespace input

// How many inputs the window has.
inline constexpr std::size_t input_count = 153;

// Every input's name and the value it holds until the controller first writes it, in slot
// order: flags false, texts empty, lists empty, and each word input its resting case ("desk",
// "personal", "empty", "imap", "light", "h12").
std::vector<ravu::ui::InputSpec> input_specs();

}  // namespace zarno::settings_view
