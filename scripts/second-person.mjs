#!/usr/bin/env node
// Prepares a second person's configuration folder so that their host joins
// the first person's regtest network on this machine: the second person's
// regtest folder gets a shared-network.json naming the first person's store
// and the first person's identity as the network's genesis (so the second
// person can be sponsored like any newcomer), and their host starts on
// regtest. The first person must have an identity on regtest already.
//
// Usage: node scripts/second-person.mjs <first person's config> <second person's config>
// (each the XDG_CONFIG_HOME that person's host runs with).
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';

function fail(message) {
  process.stderr.write(`second-person: ${message}\n`);
  process.exit(1);
}

const [firstArg, secondArg] = process.argv.slice(2);
if (!firstArg || !secondArg) fail('usage: second-person.mjs <first person\'s config folder> <second person\'s config folder>');
const first = path.resolve(firstArg);
const second = path.resolve(secondArg);
if (first === second) fail('the two people need configuration folders of their own');

const firstNetwork = path.join(first, 'korvalent-regtest');
const identityFile = path.join(firstNetwork, 'identity.enc');
if (!existsSync(identityFile)) fail(`${identityFile} not found: the first person creates an identity on Regtest first`);
// The public key sits after the four-byte magic and one byte of the node's.
const identity = readFileSync(identityFile);
if (identity.length < 37 || identity.subarray(0, 4).toString('latin1') !== 'VXID') fail(`${identityFile} is not an identity file`);
const genesis = identity.subarray(5, 37).toString('hex');

// The first person's store: the one their own shared-network.json names, else their node's own.
let store = path.join(firstNetwork, 'qn.sqlite');
const firstShared = path.join(firstNetwork, 'shared-network.json');
if (existsSync(firstShared)) {
  const named = JSON.parse(readFileSync(firstShared, 'utf8')).store;
  if (typeof named === 'string' && named !== '') store = path.resolve(firstNetwork, named);
}

/** Whole or not at all: a temporary file in the same folder, renamed into place. */
function writeWhole(file, text) {
  mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  const temporary = `${file}.tmp-${process.pid}`;
  writeFileSync(temporary, text, { mode: 0o600 });
  renameSync(temporary, file);
}

const secondNetwork = path.join(second, 'korvalent-regtest');
writeWhole(path.join(secondNetwork, 'shared-network.json'), `${JSON.stringify({ store, genesis: [genesis] })}\n`);

// Their host starts on regtest; other settings they already have stay.
const settingsFile = path.join(second, 'lanternhub', 'settings.json');
let settings = {};
if (existsSync(settingsFile)) {
  try {
    settings = JSON.parse(readFileSync(settingsFile, 'utf8'));
  } catch {
    fail(`${settingsFile} cannot be read as JSON; remove it or choose Regtest on the onboarding form`);
  }
}
writeWhole(settingsFile, `${JSON.stringify({ ...settings, network: 'regtest' })}\n`);

process.stdout.write(
  [
    `The second person's folder ${second} now joins the regtest network of ${first}`,
    `(genesis ${genesis}, store ${store}).`,
    `Start their host with: XDG_CONFIG_HOME=${second} build/dist/lanternhub`,
    '',
  ].join('\n'),
);
