// ScriptedPrompts: Prompts whose answers are set beforehand and whose questions are
// recorded, for driving the commands and dialogs without modal loops.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <utility>
#include <vector>

#include "app/prompts.h"

namespace mq::app {

class ScriptedPrompts : public Prompts {
 public:
  struct Message {
    QString line1, line2;
  };

  void ShowMessage(const QString& line1, const QString& line2) override { messages.push_back({line1, line2}); }
  bool AskYesNo(const QString& line1, const QString& line2) override {
    questions.push_back({line1, line2});
    return Next(yesNo, false);
  }
  bool AskOverwrite() override {
    ++overwriteQuestions;
    return Next(overwrite, false);
  }
  QString AskSaveFileName(const QString& defaultName, const QString& filter) override {
    lastDefaultName = defaultName;
    lastFilter = filter;
    ++saveBoxes;
    return Next(saveNames, QString());
  }
  QString AskOpenFileName(const QString& filter) override {
    lastFilter = filter;
    return Next(openNames, QString());
  }
  QString AskFolder(const QString& title) override {
    lastFolderTitle = title;
    return Next(folders, QString());
  }

  // Answers are used up front first, one for each question. Put them in before calling the code
  // that asks.
  std::deque<bool> yesNo, overwrite;
  std::deque<QString> saveNames, openNames, folders;
  // Records grow in call order and are not cleared here, so counts add up across several dialogs
  // sharing one object.
  std::vector<Message> messages, questions;
  int overwriteQuestions = 0, saveBoxes = 0;
  QString lastDefaultName, lastFilter, lastFolderTitle;

 private:
  // Gives the next scripted answer, or the fallback once the queue is empty, so an unplanned
  // question returns at once. With {false, true} queued, three yes/no questions get false, true,
  // false. The value is taken out before pop_front destroys its slot.
  template <typename T>
  static T Next(std::deque<T>& q, T fallback) {
    if (q.empty()) return fallback;
    T v = std::move(q.front());
    q.pop_front();
    return v;
  }
};

}  // namespace mq::app
