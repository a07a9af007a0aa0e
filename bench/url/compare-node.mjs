// The Node half of compare-node.sh: times `new URL(input, base).href` over a file of
// [input, base] pairs and prints nanoseconds per URL.
import { readFileSync } from 'node:fs';

const inputs = JSON.parse(readFileSync(process.argv[2], 'utf8'));

function oneRound() {
  let sink = 0;
  for (const [input, base] of inputs) {
    try {
      sink += (base === null ? new URL(input) : new URL(input, base)).href.length;
    } catch {
      // a failure costs what it costs
    }
  }
  return sink;
}

let sink = 0;
for (let i = 0; i < 5; i++) sink += oneRound(); // warm-up for the JIT
let rounds = 0;
const start = process.hrtime.bigint();
let elapsed = 0n;
while (elapsed < 2_000_000_000n) {
  sink += oneRound();
  rounds++;
  elapsed = process.hrtime.bigint() - start;
}
console.log((Number(elapsed) / (rounds * inputs.length)).toFixed(1) + (sink === 0 ? ' ' : ''));
