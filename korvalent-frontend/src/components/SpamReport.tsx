// The report dialog in its forms (forum, feed and wiki; the chat's simpler
// one), the "reported" badge, the report button and the content status
// views (the forum's reactions and decay, the search client's decay badge).
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

import './spamReport.css';

import { useClientProfile } from '../client/profile';
import { useSpamReport } from '../hooks/useSpamReport';
import { useSpamStatus } from '../hooks/useSpamStatus';
import type { ActionSigner, SpamReason } from '../signing/signedActions';
import {
  REACTION_EMOJIS,
  WIKI_ATTEST_GATE,
  WIKI_REPORT_GATE,
  forumDecayLabel,
  reactionLabel,
  roundSurvival,
  searchDecayLabel,
  spamBadgeText,
  spamCountLine,
  spamReasonsFor,
  survivalPercent,
  type ReactionKey,
} from '../spam/spam';
import type { SponsorshipState } from '../sponsorship/sponsorship';
import { useKeepInWindow } from './keepInWindow';
import { useDialogFocus } from './useDialogFocus';
import { errorMessage } from '../rpc/rpcErrors';

export interface ReportIdentity {
  publicKey: string;
  signer: ActionSigner;
}

export interface ReportModalProps {
  contentId: string;
  onClose: () => void;
  /** The identity that signs, or null when there is none that can. */
  identity: ReportIdentity | null;
  /** The wiki's sponsorship flag: false refuses before anything is mined. */
  isSponsored?: SponsorshipState;
}

function ReasonChoices({
  reason,
  onChange,
  disabled,
}: {
  reason: SpamReason | null;
  onChange: (r: SpamReason) => void;
  disabled?: boolean;
}): ReactNode {
  return (
    <fieldset className="kv-report-reasons" disabled={disabled}>
      {spamReasonsFor(useClientProfile().spam).map((r) => (
        <label key={r.key} className="kv-row kv-report-reason">
          <input type="radio" name="spam-reason" value={r.key} checked={reason === r.key} onChange={() => onChange(r.key)} />
          <span className="kv-grow">
            <strong>{r.title}</strong>
            <br />
            <span className="kv-hint">{r.description}</span>
          </span>
        </label>
      ))}
    </fieldset>
  );
}

function Processing({ text }: { text: string }): ReactNode {
  return (
    <div role="status" className="kv-report-processing">
      <span className="kv-spinner" aria-hidden="true" />
      <h2>Processing Report</h2>
      <p className="kv-muted">{text}</p>
    </div>
  );
}

export function ReportModal({ contentId, onClose, identity, isSponsored = null }: ReportModalProps): ReactNode {
  const { status, refetch } = useSpamStatus(contentId);
  const spam = useSpamReport();
  const options = useClientProfile().spam;
  const [reason, setReason] = useState<SpamReason | null>(null);
  const [done, setDone] = useState(false);
  const [guard, setGuard] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const close = () => {
    if (!spam.submitting) onClose();
  };
  useDialogFocus(true, dialog, { onEscape: close });

  const canSign = identity !== null;
  const run = async (which: 'report' | 'defend') => {
    setGuard(null);
    if (!identity) return;
    if (options.reportNeedsSponsorship && isSponsored === false) {
      setGuard(which === 'report' ? WIKI_REPORT_GATE : WIKI_ATTEST_GATE);
      return;
    }
    const result =
      which === 'report'
        ? await spam.reportSpam(contentId, reason!, identity.publicKey, identity.signer)
        : await spam.defendContent(contentId, identity.publicKey, identity.signer);
    if (result.success) {
      setDone(true);
      void refetch();
    }
  };

  let body: ReactNode;
  if (spam.submitting) {
    const seconds = (spam.progress.elapsedMs / 1000).toFixed(1);
    body = <Processing text={`Mining proof of work... ${spam.progress.attempts} attempts (${seconds}s)`} />;
  } else if (done) {
    body = (
      <div className="kv-report-done">
        <h2>Report Submitted</h2>
        <p>Your attestation has been recorded.</p>
        {status && <p className="kv-muted">{`Reports: ${status.attestationCount}/${status.spamThreshold} threshold`}</p>}
        <button type="button" className="kv-button kv-button-primary" onClick={onClose}>
          Close
        </button>
      </div>
    );
  } else {
    const countLine = spamCountLine(status);
    body = (
      <>
        <h2 id="kv-report-title">Report Content</h2>
        {spam.error && (
          <div className="kv-panel kv-error-text" role="alert">
            {spam.error}
          </div>
        )}
        {countLine && <p className="kv-warn">{countLine}</p>}
        {!canSign && <p className="kv-muted">Create an identity to report content.</p>}
        <p>Select a reason for reporting this content:</p>
        <ReasonChoices reason={reason} onChange={setReason} />
        <div className="kv-report-buttons">
          {status?.isFlagged && (
            <button
              type="button"
              className="kv-button"
              title="Submit counter-attestation to defend this content"
              disabled={!canSign}
              onClick={() => void run('defend')}
            >
              Defend
            </button>
          )}
          <button type="button" className="kv-button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="kv-button kv-button-primary kv-button-danger" disabled={!reason || !canSign} onClick={() => void run('report')}>
            Report
          </button>
        </div>
        {guard && <p className="kv-warn">{guard}</p>}
      </>
    );
  }

  return (
    <div className="kv-backdrop kv-root" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div ref={dialog} className="kv-modal kv-report-modal" role="dialog" aria-modal="true" aria-labelledby="kv-report-title">
        {body}
      </div>
    </div>
  );
}

export interface ReasonReportModalProps {
  contentId: string;
  onClose: () => void;
  onSubmit: (contentId: string, reason: SpamReason) => Promise<boolean>;
}

/** The chat's dialog: reasons only; a false answer is a failure, never "submitted". */
export function ReasonReportModal({ contentId, onClose, onSubmit }: ReasonReportModalProps): ReactNode {
  const [reason, setReason] = useState<SpamReason | null>(null);
  const [stage, setStage] = useState<'form' | 'submitting' | 'done'>('form');
  const [error, setError] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const close = () => stage !== 'submitting' && onClose();
  useDialogFocus(true, dialog, { onEscape: close });

  const submit = async () => {
    if (!reason) return;
    setError(null);
    setStage('submitting');
    try {
      if (await onSubmit(contentId, reason)) {
        setStage('done');
        return;
      }
      setError('Failed to submit report');
    } catch (caught) {
      setError(errorMessage(caught, 'Unknown error'));
    }
    setStage('form');
  };

  return (
    <div className="kv-backdrop kv-root" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div ref={dialog} className="kv-modal kv-report-modal" role="dialog" aria-modal="true" aria-labelledby="kv-chat-report-title">
        {stage === 'submitting' ? (
          <Processing text="Submitting report..." />
        ) : stage === 'done' ? (
          <div className="kv-report-done">
            <h2>Report Submitted</h2>
            <p>Thank you for your report. We&apos;ll review this content.</p>
            <button type="button" className="kv-button kv-button-primary" onClick={onClose}>
              Close
            </button>
          </div>
        ) : (
          <>
            <h2 id="kv-chat-report-title">Report Content</h2>
            {error && (
              <div className="kv-panel kv-error-text" role="alert">
                {error}
              </div>
            )}
            <ReasonChoices reason={reason} onChange={setReason} />
            <div className="kv-report-buttons">
              <button type="button" className="kv-button" onClick={onClose}>
                Cancel
              </button>
              <button type="button" className="kv-button kv-button-primary kv-button-danger" disabled={!reason} onClick={() => void submit()}>
                Report
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export function SpamBadge({ contentId }: { contentId: string }): ReactNode {
  const { status } = useSpamStatus(contentId);
  const text = spamBadgeText(status);
  if (!text) return null;
  return (
    <span className={`kv-badge ${status?.isFlagged ? 'kv-bad' : 'kv-warn'}`} title={text}>
      ⚑ {text}
    </span>
  );
}

export function ReportButton({ onReport }: { onReport: () => void }): ReactNode {
  return (
    <button type="button" className="kv-icon-button" title="Report this content" onClick={onReport}>
      Report
    </button>
  );
}

// --- Content status ---------------------------------------------------------

function DecayBar({ survival, text, title }: { survival: number; text: string; title: string }): ReactNode {
  return (
    <span title={title} className="kv-decay">
      <span aria-hidden="true" className="kv-decay-track">
        <span className="kv-decay-fill" style={{ width: `${survival}%` }} />
      </span>
      {text}
    </span>
  );
}

export interface ContentStatusProps {
  onReact?: (emoji: string) => void;
  isReacting?: boolean;
  emojiCounts?: Readonly<Record<string, number>>;
  /** The reactions the user gave: their chips are marked. */
  ownEmojis?: readonly string[];
  /** The picker's reactions in the client's order (by default the suite's). */
  order?: readonly ReactionKey[];
  compact?: boolean;
  /** Unix seconds. */
  createdAt?: number;
}

/** The forum's panel beside a thread: reaction chips, decay and the reaction picker. */
export function ContentStatus({
  onReact,
  isReacting = false,
  emojiCounts = {},
  ownEmojis = [],
  order = REACTION_KEYS,
  compact = false,
  createdAt,
}: ContentStatusProps): ReactNode {
  const entries = Object.entries(emojiCounts).filter(([, n]) => n > 0);
  const total = entries.reduce((sum, [, n]) => sum + n, 0);
  // With a way to react, a chip adds its reaction; the user's own is marked.
  const chips =
    total > 0 ? (
      <span className="kv-reaction-chips">
        {entries.map(([emoji, n]) => (
          <ReactionChip
            key={emoji}
            emoji={emoji}
            count={n}
            own={ownEmojis.includes(emoji)}
            onReact={compact || !onReact ? undefined : () => onReact(emoji)}
            disabled={isReacting}
          />
        ))}
      </span>
    ) : null;
  if (compact || !onReact) return chips;
  const survival = createdAt === undefined ? null : survivalPercent(createdAt);
  return (
    <div className="kv-content-status">
      {chips}
      {survival !== null && (
        <DecayBar
          survival={survival}
          text={`${roundSurvival(survival)}% ${forumDecayLabel(survival)}`}
          title={`${roundSurvival(survival)}% survival - ${forumDecayLabel(survival)}`}
        />
      )}
      <ReactionPicker onReact={onReact} isReacting={isReacting} order={order} />
    </div>
  );
}

/** One reaction's count: a button that adds the reaction when `onReact` is given. */
export function ReactionChip({
  emoji,
  count,
  own,
  onReact,
  disabled = false,
  className = 'kv-count',
}: {
  emoji: string;
  count: number;
  own: boolean;
  onReact?: () => void;
  disabled?: boolean;
  className?: string;
}): ReactNode {
  const classes = own ? `${className} kv-count-own` : className;
  if (!onReact) {
    return (
      <span className={classes} title={own ? 'You reacted with this' : undefined}>
        {emoji} {count}
      </span>
    );
  }
  // The user's own reaction is given already: its chip shows it, pressed.
  return (
    <button
      type="button"
      className={`${classes} kv-chip`}
      aria-pressed={own}
      title={own ? 'You reacted with this' : `React with ${emoji}`}
      disabled={disabled || own}
      onClick={onReact}
    >
      {emoji} {count}
    </button>
  );
}

const REACTION_KEYS = Object.keys(REACTION_EMOJIS) as ReactionKey[];

/**
 * Where a key moves the focus in a picker of `count` items: arrows step
 * with wrap-around, Home and End jump; null for any other key.
 */
export function pickerStep(key: string, index: number, count: number): number | null {
  const last = count - 1;
  if (key === 'ArrowRight' || key === 'ArrowDown') return index === last ? 0 : index + 1;
  if (key === 'ArrowLeft' || key === 'ArrowUp') return index === 0 ? last : index - 1;
  if (key === 'Home') return 0;
  if (key === 'End') return last;
  return null;
}

function ReactionPicker({
  onReact,
  isReacting,
  order,
}: {
  onReact: (emoji: string) => void;
  isReacting: boolean;
  order: readonly ReactionKey[];
}): ReactNode {
  const [open, setOpen] = useState(false);
  const items = useRef<(HTMLButtonElement | null)[]>([]);
  const menu = useRef<HTMLSpanElement>(null);
  useKeepInWindow(menu, open);
  useEffect(() => {
    if (open) items.current[0]?.focus();
  }, [open]);
  const onKeyDown = (e: KeyboardEvent, index: number) => {
    if (e.key === 'Escape') setOpen(false);
    const next = pickerStep(e.key, index, order.length);
    if (next !== null) {
      e.preventDefault();
      items.current[next]?.focus();
    }
  };
  return (
    <span className="kv-react-anchor">
      <button type="button" className="kv-button" disabled={isReacting} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        {isReacting ? '⏳ Reacting...' : '😀 React'}
      </button>
      {open && (
        <span ref={menu} className="kv-menu kv-react-menu" role="menu">
          {order.map((key, i) => (
            <button
              key={key}
              ref={(el) => {
                items.current[i] = el;
              }}
              type="button"
              role="menuitem"
              aria-label={reactionLabel(key)}
              onKeyDown={(e) => onKeyDown(e, i)}
              onClick={() => {
                setOpen(false);
                onReact(REACTION_EMOJIS[key]);
              }}
            >
              {REACTION_EMOJIS[key]}
            </button>
          ))}
        </span>
      )}
    </span>
  );
}

/** The search client's decay badge on thread and reply results. */
export function LabelledDecayBadge({ createdAt }: { createdAt: number }): ReactNode {
  const survival = survivalPercent(createdAt);
  const percent = roundSurvival(survival);
  return <DecayBar survival={survival} text={`${percent}% ${searchDecayLabel(survival)}`} title={`${percent}% survival`} />;
}
