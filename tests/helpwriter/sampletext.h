// Text like that of a large help file, for the tests and benchmarks of what
// is built from topics' text: titles of two words and texts of about 600
// bytes, their words drawn from a vocabulary of 40,000 with the skewed
// frequencies of real text, some with an accented letter, every tenth text
// with markup characters. The same seed gives the same topics.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace hw {

struct SampleTopic {
    std::string title, text;
};

inline std::vector<SampleTopic> SampleTopics(int count, unsigned seed = 22) {
    std::mt19937 random(seed);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 40000; ++i) {
        std::string w;
        const int n = 3 + int(random() % 9);
        for (int k = 0; k < n; ++k) w += char('a' + random() % 26);
        if (i % 50 == 0) w += "\xc3\xa9";
        vocabulary.push_back(w);
    }
    std::vector<double> weights;
    for (int i = 0; i < 40000; ++i) weights.push_back(1.0 / (i + 1));
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::vector<SampleTopic> topics;
    for (int t = 0; t < count; ++t) {
        SampleTopic s;
        s.title = vocabulary[size_t(pick(random))] + " " + vocabulary[size_t(pick(random))];
        while (s.text.size() < 600) s.text += vocabulary[size_t(pick(random))] + (random() % 12 ? " " : ". ");
        if (t % 10 == 0) s.text += "<b>&amp;</b> \"quoted\"";
        topics.push_back(std::move(s));
    }
    return topics;
}

}  // namespace hw
