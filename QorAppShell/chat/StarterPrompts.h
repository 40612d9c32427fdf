#pragma once

// What a new conversation shows before its first question: an accent tile, one inviting line and
// three ready-made questions. Choosing one turns searching the documents on and puts its question
// into the composer; nothing is asked until the person sends it.

#include <QWidget>

class QLabel;

namespace qor {

class ChatModel;

class StarterPrompts : public QWidget {
    Q_OBJECT
public:
    struct Prompt {
        const char* icon;
        const char* label;
        const char* question;
    };
    static const Prompt prompts[3];

    explicit StarterPrompts(ChatModel* model, QWidget* parent = nullptr);

    QString header() const;
    void choose(const Prompt& prompt);

private:
    void restyle();

    ChatModel* model;
    QLabel* line;
};

} // namespace qor
