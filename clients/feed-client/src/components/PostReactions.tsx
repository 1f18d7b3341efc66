// The reaction bar under the post, every reply and every card: the node's
// counts as chips, and for an identity the "+" picker of the eight kinds.
import {
  errorMessage,
  ReactionChip,
  pickerStep,
  sponsorshipRefusal,
  useIdentityContext,
  useKeepInWindow,
  usePoolContribution,
  useSponsorship,
  useToast,
  type ReactionCounts,
  type ReactionKey,
} from 'korvalent-frontend';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

import { feedPowWorker, useFeedSigned } from '../hooks/feedSigner';
import { useReactions } from '../hooks/nodeReads';
import { logger } from '../lib/logger';
import { ALREADY_REACTED, PICKER_ORDER, REACTION_CODES, REACTION_EMOJIS, pickerLabel } from '../lib/reactions';
import { feedProfile } from '../profile';

function Chips({ counts }: { counts: ReactionCounts }): ReactNode {
  const own = new Set(counts.userReactions ?? []);
  return (
    <span className="feed-reaction-chips">
      {counts.reactions
        .filter((r) => r.count > 0)
        .map((r) => (
          <ReactionChip key={`${r.reactionType}-${r.emoji}`} emoji={r.emoji} count={r.count} own={own.has(r.reactionType)} />
        ))}
    </span>
  );
}

export function ReactionDisplay({ reactions, compact = false }: { reactions: ReactionCounts | null; compact?: boolean }): ReactNode {
  if (!reactions || reactions.total <= 0) return null;
  if (compact) {
    return (
      <span className="feed-reaction-summary" aria-label={`${reactions.total} reactions`}>
        {reactions.reactions
          .filter((r) => r.count > 0)
          .slice(0, 3)
          .map((r) => r.emoji)
          .join('')}{' '}
        {reactions.total}
      </span>
    );
  }
  return <Chips counts={reactions} />;
}

export interface ReactionPickerProps {
  onReact?: (emoji: string, name: ReactionKey) => void;
  isReacting?: boolean;
  reactions: ReactionCounts | null;
  compact?: boolean;
  readOnly?: boolean;
}

export function ReactionPicker({ onReact, isReacting = false, reactions, compact = false, readOnly = false }: ReactionPickerProps): ReactNode {
  const [open, setOpen] = useState(false);
  const bar = useRef<HTMLSpanElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const items = useRef<(HTMLButtonElement | null)[]>([]);
  useKeepInWindow(list, open);
  useEffect(() => {
    if (open) items.current[0]?.focus();
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const away = (event: PointerEvent) => {
      if (!bar.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', away);
    return () => document.removeEventListener('pointerdown', away);
  }, [open]);
  const hasCounts = reactions !== null && reactions.total > 0;
  if (compact || readOnly || !onReact) return hasCounts ? <Chips counts={reactions} /> : null;
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      setOpen(false);
      return;
    }
    const next = pickerStep(event.key, index, PICKER_ORDER.length);
    if (next !== null) {
      event.preventDefault();
      items.current[next]?.focus();
    }
  };
  return (
    <span className="feed-reactions" ref={bar}>
      {hasCounts && <Chips counts={reactions} />}
      <span className="feed-reaction-add">
        <button
          type="button"
          className="feed-reaction-button"
          aria-label="Add reaction"
          aria-expanded={open}
          disabled={isReacting}
          onClick={() => setOpen((o) => !o)}
        >
          {isReacting ? (
            <>
              <span className="kv-spinner" aria-hidden="true" /> Adding reaction...
            </>
          ) : (
            '+'
          )}
        </button>
        {open && (
          <ul ref={list} className="feed-reaction-picker" aria-label="Choose an emoji">
            {PICKER_ORDER.map((key, i) => (
              <li key={key}>
                <button
                  ref={(el) => {
                    items.current[i] = el;
                  }}
                  type="button"
                  aria-label={pickerLabel(key)}
                  title={pickerLabel(key)}
                  onKeyDown={(e) => onKeyDown(e, i)}
                  onClick={() => {
                    setOpen(false);
                    onReact(REACTION_EMOJIS[key], key);
                  }}
                >
                  {REACTION_EMOJIS[key]}
                </button>
              </li>
            ))}
          </ul>
        )}
      </span>
    </span>
  );
}

export interface PostReactionsProps {
  contentId: string;
  /** Counts the caller holds; the bar then reads none of its own. */
  reactions?: ReactionCounts | null;
  compact?: boolean;
}

export function PostReactions({ contentId, reactions: given, compact = false }: PostReactionsProps): ReactNode {
  const { identity, mode } = useIdentityContext();
  const fetched = useReactions(given === undefined ? contentId : '', mode === 'browser' ? (identity?.publicKey ?? null) : null);
  const counts = given === undefined ? fetched.reactions : given;
  const signed = useFeedSigned();
  const { isSponsored } = useSponsorship();
  const toast = useToast();
  const { contribute } = usePoolContribution({ logger, worker: feedPowWorker });
  const [reacting, setReacting] = useState(false);
  // One reaction at a time, whatever the render shows.
  const inFlight = useRef(false);

  if (compact) return <ReactionDisplay reactions={counts} compact />;
  if (!identity) return <ReactionDisplay reactions={counts} />;

  const react = async (_emoji: string, name: ReactionKey) => {
    if (!signed || inFlight.current) return;
    const refused = sponsorshipRefusal(feedProfile.sponsorGate, 'react', isSponsored);
    if (refused) {
      toast.info(refused);
      return;
    }
    const code = REACTION_CODES[name];
    if (counts?.userReactions?.includes(code)) {
      toast.info(ALREADY_REACTED);
      return;
    }
    inFlight.current = true;
    setReacting(true);
    try {
      const result = await contribute(contentId, signed.publicKey, signed.signer, code);
      if (!result.success) throw new Error(result.error ?? 'The engagement was not accepted');
      if (given === undefined) fetched.refetch();
    } catch (error) {
      const reason = errorMessage(error, String(error));
      console.error('[PostReactions] Reaction failed:', reason);
      toast.error(`Reaction failed: ${reason}`);
    } finally {
      inFlight.current = false;
      setReacting(false);
    }
  };
  return <ReactionPicker reactions={counts} isReacting={reacting} onReact={(e, n) => void react(e, n)} />;
}
