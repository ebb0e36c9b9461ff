// The four dialogs, the diagnostics switch, the update download and board-command replies.
#include "app_log.h"
#include "controller.h"
#include "core_calls.h"
#include "text_format.h"

namespace arwk::controller {

namespace {

struct DialogTexts {
  const char* title;
  const char* message;
  const char* primary;
  const char* secondary;
};

constexpr const char* kConsentText =
    "Damit wir Fehlerkennungen analysieren und die Erkennung verbessern können, kann Arrowmark Brisk "
    "Diagnose-Berichte an den Arrowmark-Server senden: Kamerabilder deines Boards zu den Würfen, Erkennungsdaten "
    "und technische Werte (Version, Kamera, Latenz).\n\nDie Berichte werden 90 Tage gespeichert und nur zur "
    "Verbesserung der Erkennung genutzt. Deine Zustimmung ist freiwillig und jederzeit unter Einstellungen "
    "widerrufbar. Die Erkennung funktioniert auch ohne.";
constexpr const char* kTakeoverText =
    "Dein Arrowmark-Konto ist gerade auf einem anderen Board-Gerät angemeldet (Board-PC oder Handy). Pro Konto ist "
    "nur ein Board aktiv.\n\nWenn du hier anmeldest, wird das andere Gerät abgemeldet.";

// Indexed by dialog kind; the order must match the cases in answer_dialog.
constexpr DialogTexts kDialogs[4] = {
    {"Diagnose-Berichte erlauben?", kConsentText, "Zustimmen", "Nicht jetzt"},
    {"Anderes Board-Gerät aktiv", kTakeoverText, "Hier anmelden", "Abbrechen"},
    {"Update verfügbar", "", "Jetzt installieren", "Später"},
    {"Hinweis", "", "OK", ""},
};

}  // namespace

// Replaces all texts of the dialog, so a message set in the view before this call is lost. A
// dialog still waiting for its answer is replaced as well.
void Controller::show_dialog(DialogKind kind) {
  // Guards the index into the four table entries.
  if (kind > 3) return;
  pending_dialog = kind;
  const DialogTexts& t = kDialogs[kind];
  view_.dialog.title = t.title;
  view_.dialog.message = t.message;
  view_.dialog.primary_label = t.primary;
  view_.dialog.secondary_label = t.secondary;
  view_.dialog.privacy_link = kind == 0;
  view_.dialog.visible = true;
}

// Carries out the answer to the pending dialog.
void Controller::answer_dialog(bool accepted) {
  view_.dialog.visible = false;
  const DialogKind kind = pending_dialog;
  // Cleared before the action runs, so a dialog opened by that action keeps its own pending kind.
  pending_dialog = kNoDialog;
  switch (kind) {
    case 0:
      // The consent must be stored before set_diagnostics runs: with a yes not yet recorded, it
      // would open this same dialog again.
      settings.diagnostics_consent = accepted;
      save();
      set_diagnostics(accepted);
      break;
    case 1: {
      // Taken out whatever the answer, so declining also forgets the stored login.
      auto login = std::move(pending_login);
      pending_login.reset();
      if (login && accepted) cloud::login(cloud, login->first, std::move(login->second), true);
      break;
    }
    case 2:
      if (accepted) start_update_download();
      break;
    default: break;
  }
}

void Controller::set_diagnostics(bool on) {
  // Anything but a stored yes leads to the question first. Nothing is switched on until
  // answer_dialog calls back here.
  if (on && settings.diagnostics_consent != true) {
    show_dialog(0);
  } else {
    settings.diagnostics_upload = on;
    save();
    reports.set_enabled(on);
    core::command(core, {{"cmd", "diagnostics"}, {"on", on}});
    // The setup manifest is queued only while a camera is open.
    if (on && camera_state == CameraState::Open) reports::queue_setup_manifest(reports, build_report());
  }
  // Counts up in both branches, so also when only the dialog opened and the setting stayed as it
  // was.
  view_.switches_revision += 1;
}

void Controller::start_update_download() {
  // The download needs a session token; without one the user just gets a hint.
  if (auto token = cloud::session_token(cloud)) updater::start_download(update, *token);
  else hint = "Für das Update bitte anmelden.";
}

void Controller::reply_board_command(bool ok, const std::string& message) {
  if (!pending_board_command) return;
  // Taken out and cleared before sending, so a further call finds nothing pending and sends no
  // second reply.
  cloud::BoardCommand c = std::move(*pending_board_command);
  pending_board_command.reset();
  pending_board_since.reset();
  (void)cloud.commands->send(cloud::CommandFinishedCommand{c.request_id, c.action, message, ok});
}

}  // namespace arwk::controller
